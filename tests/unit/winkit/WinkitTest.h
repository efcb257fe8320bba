#pragma once
// The resources of winkit's own tests: a dialog like a small review dialog, and a manifest that
// asks for common controls 6.
#define IDR_WINKIT_MANIFEST 2
#define IDD_WINKIT_TEST 100
#define IDC_WINKIT_BUTTON 1001
