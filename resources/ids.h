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

// Password dialogs (300, 301): the pieces both share
#define IDC_PWD_ICON 1101
#define IDC_PWD_HEADING 1102
#define IDC_PWD_FALLBACK 1103
#define IDC_PWD_DESKTOP 1104
#define IDC_PWD_CAPS 1105
#define IDC_PWD_LAYOUT 1106

// Unlock dialog (300)
#define IDC_UNLOCK_PROMPT 1110
#define IDC_UNLOCK_PICO 1111
#define IDC_UNLOCK_LABEL 1112
#define IDC_UNLOCK_PASSWORD 1113

// New-password dialog (301)
#define IDC_NEW_INTRO 1120
#define IDC_NEW_GENERATE 1121
#define IDC_NEW_COPY 1122
#define IDC_NEW_COPIED 1123
#define IDC_NEW_PHRASE_LABEL 1125
#define IDC_NEW_PHRASE 1126
#define IDC_NEW_LABEL 1127
#define IDC_NEW_PASSWORD 1128
#define IDC_NEW_CONFIRM_LABEL 1129
#define IDC_NEW_CONFIRM 1130
#define IDC_NEW_SHOW 1131
#define IDC_NEW_CHECK 1132
#define IDC_NEW_STRENGTH_LABEL 1133
#define IDC_NEW_STRENGTH_NOTE 1137
#define IDC_NEW_PICO 1138
#define IDC_NEW_PICO_NOTE 1139
#define IDC_NEW_PICO_PROGRAM 1144
#define IDC_NEW_PICO_READY 1145
#define IDC_NEW_STRENGTH 1143

// Message box (dialog 304)
#define IDC_MSG_ICON 1160
#define IDC_MSG_HEADING 1161
#define IDC_MSG_BODY 1162
#define IDC_MSG_LONG_BODY 1163

// Hardware-key prompt (dialog 302)
#define IDC_PICO_ICON 1101
#define IDC_PICO_HEADING 1102
#define IDC_PICO_ACTIVITY 1107
#define IDC_PICO_MESSAGE 1140
#define IDC_PICO_RECOVERY 1141
#define IDC_PICO_NOTE 1142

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

// Recovery-code dialog (303); icon, heading, desktop indicator and layout line as in 300/301
#define IDC_CODE_EXPLANATION 1150
#define IDC_CODE_DISPLAY 1151
#define IDC_CODE_CONFIRM_LABEL 1152
#define IDC_CODE_CONFIRM 1153
#define IDC_CODE_LABEL 1154
#define IDC_CODE_ENTRY 1155
// The lock menu of the status bar's lock field
#define IDR_LOCK_MENU IDR_MENU_102
// Help windows (dialog 305)
#define IDC_INFO_ICON 1101
#define IDC_INFO_HEADING 1102
#define IDC_INFO_SUBHEADING 1170
#define IDC_INFO_BODY 1171
#define IDC_INFO_FOOTER 1172

#endif
