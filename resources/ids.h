// Resource and control identifiers shared by the resource script and the code.
// Plain #defines only: windres reads this file too.
#ifndef QC_RESOURCES_IDS_H
#define QC_RESOURCES_IDS_H

#define IDI_APP 1

// Menus and accelerators
#define IDR_MAIN_MENU 100
#define IDR_CONTEXT_MENU 101
#define IDR_MENU_102 102
#define IDR_ACCEL_MAIN 110
#define IDR_ACCEL_FIND 111

// Raw data
#define IDR_WORDLIST 120
#define IDR_FIRMWARE 121
#define IDR_CATALOG_FIRST 130
#define IDR_CATALOG_LAST 329

// Dialogs
#define IDD_UNLOCK 300
#define IDD_NEW_PASSWORD 301
#define IDD_PICO_PROMPT 302
#define IDD_RECOVERY 303
#define IDD_MESSAGE 304
#define IDD_HELP 305
#define IDD_FIND 306

// Message box (dialog 304)
#define IDC_MSG_ICON 1160
#define IDC_MSG_HEADING 1161
#define IDC_MSG_BODY 1162
#define IDC_MSG_LONG_BODY 1163

// Find bar (dialog 306)
#define IDC_FIND_LABEL 1180
#define IDC_FIND_BOX 1181
#define IDC_FIND_PREVIOUS 1182
#define IDC_FIND_NEXT 1183
#define IDC_FIND_CASE 1184
#define IDC_FIND_STATUS 1185
#define IDC_FIND_CLOSE 1186

// Main window
#define IDC_EDITOR 1191
#define IDC_STATUSBAR 1192
#define IDC_FINDBAR 1193

// Commands of the main window (menus 100-102, accelerators 110-111)
#define IDM_SAVE 40101
#define IDM_SAVE_COPY 40102
#define IDM_EXPORT 40103
#define IDM_IMPORT 40104
#define IDM_EXIT 40105
#define IDM_UNDO 40201
#define IDM_CUT 40202
#define IDM_COPY 40203
#define IDM_PASTE 40204
#define IDM_SELECT_ALL 40205
#define IDM_FIND 40206
#define IDM_FIND_NEXT 40207
#define IDM_FIND_PREVIOUS 40208
#define IDM_INSERT_PASSWORD 40209
#define IDM_INSERT_PASSPHRASE 40210
#define IDM_SWITCH_FOCUS 40211
#define IDM_CLOSE_FIND 40212
#define IDM_LOCK_NOW 40301
#define IDM_LOCK_5 40302
#define IDM_LOCK_10 40303
#define IDM_LOCK_30 40304
#define IDM_LOCK_NEVER 40305
#define IDM_CHANGE_PASSWORD 40306
#define IDM_PREPARE_PICO 40307
#define IDM_HIDE_CAPTURE 40308
#define IDM_LOCK_FROM_DOCUMENT 40309
#define IDM_FONT_FIRST 40401
#define IDM_FONT_LAST 40410
#define IDM_FONT_FROM_DOCUMENT 40419
#define IDM_SIZE_FIRST 40421
#define IDM_SIZE_LAST 40428
#define IDM_SIZE_FROM_DOCUMENT 40429
#define IDM_LANGUAGE_SYSTEM 40431
#define IDM_HOW_IT_WORKS 40501
#define IDM_ABOUT 40502
#define IDM_DONATE 40551

#endif
