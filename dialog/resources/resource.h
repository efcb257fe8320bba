#pragma once
// Resource and control ids of the dialog library, shared by the resource script and the code.

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

#define IDR_MANIFEST 2

#define IDD_WAIT_DIALOG 140
#define IDD_NULLNEST_DIALOG 141

#define IDC_FOLDERS_LIST 1400
#define IDC_FOUND_LABEL 1401
#define IDC_WAIT_PATH 1402
#define IDC_CHECK_ALL 1403

#define IDR_FOLDERS_MENU 1410

#define IDS_FOUND_MANY 2403
#define IDS_FOUND_ONE 2404
#define IDS_FOUND_NONE 2405
#define IDI_APP 2406
#define IDS_DELETE 2407
#define IDS_DELETE_ONE 2408
#define IDS_DELETE_MANY 2409
#define IDS_UNUSABLE_ONE 2410
#define IDS_UNUSABLE_MANY 2411

#define ID_EXPLORE 540
#define ID_REMOVE_FROM_LIST 541
#define ID_COPY_PATHS 543
