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

#endif
