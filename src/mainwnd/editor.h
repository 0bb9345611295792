// The editor: the multi-line edit control of the main window with its subclass, its font and
// formatting rectangle, the program's own undo and paste, the start-page hints and the
// context menu.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "mainwnd/wiped_text.h"

namespace mainwnd {

// Creates the edit control (id 1191) as a child of `main` and subclasses it. Null on failure.
HWND CreateEditor(HWND main);

// Creates the editor font from the settings at the window's DPI and gives it to the editor;
// then the formatting rectangle is recomputed and the caret scrolled into view.
void ApplyEditorFont();
// The centred column of at most 84 average characters.
void UpdateFormattingRect();

// Puts `text` into the editor as the program's own change. True when the editor then holds
// exactly that many characters.
bool LoadEditorText(const WipedText& text);
// The editor's whole text, read by the program itself. Throws std::bad_alloc.
WipedText ReadEditorText();
void GetEditorSelection(std::size_t& start, std::size_t& end);
// EM_SETSEL as the program's own call.
void SetEditorSelection(std::size_t start, std::size_t end);
// The end of the selection where the caret stands.
std::size_t CaretEnd();

// The undo history starts over with the editor's text as the current snapshot.
void ResetUndo();
// EN_CHANGE from the editor.
void OnEditorChange();
// One step back; nothing when the history is empty.
void UndoEditor();
// The clipboard's text at the caret, with every line end as CR LF.
void PasteIntoEditor();
void SelectAllInEditor();

// Tells the person in the status bar that input was refused (not their own keyboard or mouse).
void NoticeRefused();

// The start-page texts (heading and paragraphs joined by blank lines), as shown in an empty
// editor.
std::wstring StartPageText();

}  // namespace mainwnd
