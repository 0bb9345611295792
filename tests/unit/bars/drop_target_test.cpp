// The drop target driven the way OLE drives it during a drag (Wine's drag and drop cannot be
// started from outside here): a data object with CF_HDROP, the IDropTarget calls in order,
// and what the person would see: the hint panel, the cursor's effect and description, and
// the drop handed to the main window in drop order.
#include "bars/drop_target.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/i18n.h"

namespace {

// A data object as Explorer offers one: CF_HDROP, and a drop description it may be given.
class FilesData final : public IDataObject {
 public:
  // withFiles false makes the object offer no CF_HDROP at all, which stands for a drag carrying no
  // files.
  FilesData(std::vector<std::wstring> paths, bool withFiles) : paths_(std::move(paths)), withFiles_(withFiles) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDataObject)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }  // lives on the test's stack

  // Builds the DROPFILES block: a header, then each path followed by a NUL, then one more NUL to
  // end the list. chars starts at 1 for that last NUL, so two paths "a.txt" and "b" need 6+2+1 = 9
  // characters. GMEM_ZEROINIT supplies every separator. pUnkForRelease is null, so the receiver
  // frees hGlobal itself.
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* fmt, STGMEDIUM* medium) override {
    if (!withFiles_ || fmt->cfFormat != CF_HDROP || !(fmt->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
    std::size_t chars = 1;
    for (const std::wstring& p : paths_) chars += p.size() + 1;
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* files = static_cast<DROPFILES*>(::GlobalLock(block));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    auto* out = reinterpret_cast<wchar_t*>(files + 1);
    for (const std::wstring& p : paths_) {
      std::copy(p.begin(), p.end(), out);
      out += p.size() + 1;
    }
    ::GlobalUnlock(block);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  // Accepts only the "DropDescription" format. It records the leading int as the image type, the
  // wide string at byte 4 as the message, and the block's size. The block is freed when release is
  // set, since ownership then passes to the object.
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* fmt, STGMEDIUM* medium, BOOL release) override {
    if (fmt->cfFormat != ::RegisterClipboardFormatW(L"DropDescription")) return E_NOTIMPL;
    const auto* block = static_cast<const BYTE*>(::GlobalLock(medium->hGlobal));
    descriptionType = *reinterpret_cast<const int*>(block);
    description = reinterpret_cast<const wchar_t*>(block + 4);
    ::GlobalUnlock(medium->hGlobal);
    descriptionSize = ::GlobalSize(medium->hGlobal);
    if (release) ::GlobalFree(medium->hGlobal);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* fmt) override {
    return withFiles_ && fmt->cfFormat == CF_HDROP ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

  // Public so the tests can read the reference count and the last drop description the target set.
  ULONG refs = 1;
  int descriptionType = 0;
  std::wstring description;
  SIZE_T descriptionSize = 0;

 private:
  std::vector<std::wstring> paths_;
  bool withFiles_;
};

// Read by the accept callback given at registration, so a test can make the window busy before or
// during a drag.
bool g_accepting = true;

class DropTargetTest : public ::testing::Test {
 protected:
  // OLE is initialised once for RegisterDragDrop. English is selected so the hint and description
  // strings can be compared literally.
  static void SetUpTestSuite() {
    ::OleInitialize(nullptr);
    i18n::Init();
    i18n::SetLanguage(std::string("en"));
  }
  void SetUp() override {
    g_accepting = true;
    main_ = ::CreateWindowExW(0, L"STATIC", L"main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                              nullptr, nullptr, nullptr);
    editor_ = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 10, 20, 500, 300, main_, nullptr, nullptr,
                                nullptr);
    hint_ = bars::CreateDropHint(main_);
    ASSERT_NE(hint_, nullptr);
    // The lambda reads g_accepting on each call, so changes made mid-drag are seen.
    bars::RegisterDropTarget({main_, editor_, hint_, [] { return g_accepting; }});
    target_ = bars::RegisteredDropTarget();
    ASSERT_NE(target_, nullptr) << "RegisterDragDrop failed";
  }
  // The target is revoked before its window is destroyed. TakePendingDrop discards any drop still
  // stored, so the next test starts with none.
  void TearDown() override {
    bars::RevokeDropTarget();
    ::DestroyWindow(main_);
    bars::TakePendingDrop();
  }
  // Offers copy and move and returns the effect the target keeps. Drop below passes the same
  // offer.
  DWORD Enter(FilesData& data) {
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(target_->DragEnter(&data, MK_LBUTTON, POINTL{100, 100}, &effect), S_OK);
    return effect;
  }
  DWORD Over() {
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(target_->DragOver(MK_LBUTTON, POINTL{110, 110}, &effect), S_OK);
    return effect;
  }
  DWORD DropOn(FilesData& data) {
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(target_->Drop(&data, 0, POINTL{110, 110}, &effect), S_OK);
    return effect;
  }
  // Removes the kProcessDropMessage the target posts to the main window. Its presence is the sign
  // that the drop was handed over.
  bool DropPosted() {
    MSG m;
    return ::PeekMessageW(&m, main_, bars::kProcessDropMessage, bars::kProcessDropMessage, PM_REMOVE) != FALSE;
  }
  std::wstring HintText() {
    wchar_t text[1024] = {};
    ::GetWindowTextW(hint_, text, 1024);
    return text;
  }
  HWND main_ = nullptr, editor_ = nullptr, hint_ = nullptr;
  IDropTarget* target_ = nullptr;
};

TEST_F(DropTargetTest, DragShowsWhatWillHappenAndDropHandsOverThePathsInOrder) {
  FilesData data({L"C:\\d\\one.exe", L"C:\\d\\notes.TXT", L"C:\\d\\two.EXE", L"C:\\d\\scan.pdf"}, true);
  EXPECT_EQ(Enter(data), static_cast<DWORD>(DROPEFFECT_COPY));
  EXPECT_TRUE(::IsWindowVisible(hint_));
  EXPECT_EQ(HintText(),
            L"Drop files here\nA Quillcrest locked document (.exe) is inserted at the cursor after you enter its "
            L"password.\nA .txt file is converted to a separate locked document next to the original file.\n"
            L".exe files: 2 \u00b7 .txt files: 1 \u00b7 Other: 1\nOther files can\u2019t be converted.");
  // The panel covers the editor exactly.
  RECT hint{}, editor{};
  ::GetWindowRect(hint_, &hint);
  ::GetWindowRect(editor_, &editor);
  EXPECT_TRUE(::EqualRect(&hint, &editor));
  EXPECT_EQ(data.descriptionType, 1);
  EXPECT_EQ(data.description, L"Import and convert");
  // 1044 bytes is sizeof(DROPDESCRIPTION): a 4-byte type plus two 260-character wide strings.
  EXPECT_EQ(data.descriptionSize, 1044u);
  EXPECT_GT(data.refs, 1u) << "the data object is held during the drag";
  EXPECT_EQ(Over(), static_cast<DWORD>(DROPEFFECT_COPY));

  EXPECT_EQ(DropOn(data), static_cast<DWORD>(DROPEFFECT_COPY));
  EXPECT_FALSE(::IsWindowVisible(hint_));
  // After the drop the target no longer holds the data object.
  EXPECT_EQ(data.refs, 1u);
  EXPECT_TRUE(DropPosted());
  EXPECT_EQ(bars::TakePendingDrop(),
            (std::vector<std::wstring>{L"C:\\d\\one.exe", L"C:\\d\\notes.TXT", L"C:\\d\\two.EXE", L"C:\\d\\scan.pdf"}));
  // TakePendingDrop empties the store, so a second call returns nothing.
  EXPECT_TRUE(bars::TakePendingDrop().empty());
}

TEST_F(DropTargetTest, DescriptionAndCountsFollowTheKinds) {
  struct Case {
    std::vector<std::wstring> paths;
    const wchar_t* description;
    const wchar_t* counts;
    bool otherLine;
  };
  // A .txt.bak counts as Other, yet alone it still gets the conversion description. The "Other
  // files can" line appears exactly when Other is nonzero.
  const Case cases[] = {
      {{L"a.exe"}, L"Import into text", L".exe files: 1 \u00b7 .txt files: 0 \u00b7 Other: 0", false},
      {{L"a.txt", L"b.TXT"}, L"Convert to locked documents", L".exe files: 0 \u00b7 .txt files: 2 \u00b7 Other: 0", false},
      {{L"x.txt.bak"}, L"Convert to locked documents", L".exe files: 0 \u00b7 .txt files: 0 \u00b7 Other: 1", true},
      {{L"a.exe", L"x.pdf"}, L"Import and convert", L".exe files: 1 \u00b7 .txt files: 0 \u00b7 Other: 1", true},
  };
  for (const Case& c : cases) {
    FilesData data(c.paths, true);
    Enter(data);
    const std::wstring text = HintText();
    EXPECT_EQ(data.description, c.description);
    EXPECT_NE(text.find(c.counts), std::wstring::npos) << text;
    EXPECT_EQ(text.find(L"Other files can") != std::wstring::npos, c.otherLine) << text;
    EXPECT_EQ(target_->DragLeave(), S_OK);
    EXPECT_FALSE(::IsWindowVisible(hint_));
    // -1 is DROPIMAGE_INVALID, written on DragLeave to clear the description.
    EXPECT_EQ(data.descriptionType, -1) << "leaving clears the description";
    EXPECT_EQ(data.refs, 1u);
  }
  EXPECT_FALSE(DropPosted());
}

TEST_F(DropTargetTest, RefusedWhileBusyOrWithoutFiles) {
  FilesData noFiles({L"C:\\a.txt"}, false);
  // With no CF_HDROP on offer the effect is none, no hint is shown, and a drop is refused too.
  EXPECT_EQ(Enter(noFiles), static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_FALSE(::IsWindowVisible(hint_));
  EXPECT_EQ(DropOn(noFiles), static_cast<DWORD>(DROPEFFECT_NONE));

  // A save busy (or a modal dialog open) from the start: no hint, the no-drop cursor.
  g_accepting = false;
  FilesData files({L"C:\\a.txt"}, true);
  EXPECT_EQ(Enter(files), static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_FALSE(::IsWindowVisible(hint_));
  // A drag refused at DragEnter leaves the data object unheld.
  EXPECT_EQ(files.refs, 1u);

  // Busy only after the drag began: refused from then on, and the drop does nothing.
  g_accepting = true;
  EXPECT_EQ(Enter(files), static_cast<DWORD>(DROPEFFECT_COPY));
  g_accepting = false;
  // Turning busy mid-drag refuses DragOver and Drop, and nothing is posted or stored.
  EXPECT_EQ(Over(), static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_EQ(DropOn(files), static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_FALSE(DropPosted());
  EXPECT_TRUE(bars::TakePendingDrop().empty());

  ::EnableWindow(main_, FALSE);  // a modal dialog owns the window
  g_accepting = true;
  // Even with g_accepting true, a disabled main window refuses the drag.
  EXPECT_EQ(Enter(files), static_cast<DWORD>(DROPEFFECT_NONE));
}

}  // namespace
