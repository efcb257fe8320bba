#pragma once
// A resizable test dialog laid out like the results dialog: label, check box, list, two buttons.
#define IDD_LAYOUT_TEST 100
#define IDC_LAYOUT_LIST 1400
#define IDC_LAYOUT_LABEL 1401
#define IDC_LAYOUT_CHECK 1403
#define IDC_LAYOUT_MISSING 1499
