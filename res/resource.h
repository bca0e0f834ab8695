// Resource and command ids shared by the resource script and the code.
// The numbers are fixed: registry-stored values, accelerators and string
// lookups all depend on them.
#pragma once

// Menu, accelerators, icon, dialogs.
#define IDR_MAINMENU 600
#define IDR_ACCELERATORS 100
#define IDI_PIXMOOR 710
#define IDD_ABOUT 400
#define IDD_FILE_ASSOCIATIONS 715

// The status window's control id.
#define IDC_STATUSBAR 3000

// Menu commands.
#define IDM_OPEN 210
#define IDM_EXPORT_BMP 220
#define IDM_COPY 235
#define IDM_EXIT 300
#define IDM_FILE_ASSOCIATIONS 310
#define IDM_SPEED_TEST 320
#define IDM_SLIDESHOW 330
#define IDM_BATCH_CONVERSION 340
#define IDM_DOUBLE_SIZE 420
#define IDM_ASPECT 421
#define IDM_HOME_PAGE 495
#define IDM_ABOUT 500

// Menu-help strings of the four pulled-down menus: 4001 + the menu's position.
#define IDS_MENU_FILE 4001
#define IDS_MENU_OPTIONS 4002
#define IDS_MENU_FUNCTIONS 4003
#define IDS_MENU_HELP 4004
// Help texts that no menu id reaches by itself.
#define IDS_DOUBLE_SIZE_HELP 405
#define IDS_ASPECT_HELP 406

// About box controls.
#define IDC_ABOUT_OK 401
#define IDC_ABOUT_TITLE 402
#define IDC_ABOUT_VERSION 403
#define IDC_ABOUT_DEDICATION 404
#define IDC_ABOUT_OWNER 405
#define IDC_ABOUT_ICON_RIGHT 1001
#define IDC_ABOUT_ICON_LEFT 1002

// File associations dialog (715): the group box, one checkbox per file
// type (the ids of the file-type table's rows), the buttons.
#define IDC_FILE_TYPES_GROUP 707
#define IDC_FILETYPE_ASB 730
#define IDC_FILETYPE_ANI 731
#define IDC_FILETYPE_ART 732
#define IDC_FILETYPE_DOO 733
#define IDC_FILETYPE_MAC 734
#define IDC_FILETYPE_MUR 735
#define IDC_FILETYPE_PC1 736
#define IDC_FILETYPE_PC2 737
#define IDC_FILETYPE_PC3 738
#define IDC_FILETYPE_PI1 739
#define IDC_FILETYPE_PI2 740
#define IDC_FILETYPE_PI3 741
#define IDC_FILETYPE_NEO 742
#define IDC_FILETYPE_SEQ 743
#define IDC_FILETYPE_SPC 744
#define IDC_FILETYPE_SPS 745
#define IDC_FILETYPE_SPU 746
#define IDC_FILETYPE_TN1 747
#define IDC_FILETYPE_TN2 748
#define IDC_FILETYPE_TN3 749
#define IDC_FILETYPE_TNY 750
#define IDC_SELECT_ALL 791
#define IDC_ASSOC_OK 792
#define IDC_ASSOC_CANCEL 793
#define IDC_SELECT_NONE 794
#define IDC_AUTO_REGISTER 795

// Window timers: the slideshow and one per animation kind.
#define IDT_SLIDESHOW 24892
#define IDT_NEO_CYCLE 24893
#define IDT_NEO_ANIMATION 24894
#define IDT_ART_CYCLE 24895
#define IDT_TINY_CYCLE 24896
#define IDT_CYBER_SEQUENCE 24897
#define IDT_SPRITE_BANK 24898
