/*
 * Connects the callbacks of Win32 dialogs and property pages to C++ objects. Each window gets its
 * object's address with WM_INITDIALOG, stores it in DWLP_USER, and later messages fetch it from
 * there to reach the virtual operations. A sheet is run from the descriptions of its pages, and
 * the pages themselves record whether it was closed with OK. The resource module and the key hook
 * are shared by the whole program, so both are set up before the first dialog runs.
 */
#include "lsdialog.h"

#include <cstring>

namespace launcher {

namespace {

HINSTANCE resourceModule = nullptr;
// Null means that no hook is installed, so a second install adds no second hook and a second
// remove does nothing.
HHOOK keyFilter = nullptr;

LRESULT CALLBACK KeyFilter(int code, WPARAM wParam, LPARAM lParam) {
    // Windows requires a negative code to go on to the next hook unexamined.
    if (code >= 0) {
        const MSG *message = reinterpret_cast<const MSG *>(lParam);
        // Alt combinations and F10 arrive as WM_SYSKEYDOWN and WM_SYSKEYUP and pass through.
        if (message->message == WM_KEYDOWN || message->message == WM_KEYUP) {
            return 1;  // handled: the modal loop drops it
        }
    }
    return CallNextHookEx(keyFilter, code, wParam, lParam);
}

// Wine turns WM_CLOSE into IDCANCEL even with Cancel disabled; Windows does
// not. The close box does nothing while Cancel is disabled.
bool CancelDisabled(HWND window) {
    HWND cancel = GetDlgItem(window, IDCANCEL);
    // A dialog without a Cancel control counts as not disabled, so its close box keeps working.
    return cancel && !IsWindowEnabled(cancel);
}

} // namespace

HINSTANCE ResourceModule() { return resourceModule ? resourceModule : GetModuleHandleA(nullptr); }
void SetResourceModule(HINSTANCE module) { resourceModule = module; }

INT_PTR lsDialog::DoModal(HWND owner) {
    return DialogBoxParamA(ResourceModule(), MAKEINTRESOURCEA(templateId_), owner, Procedure,
                           reinterpret_cast<LPARAM>(this));
}

void lsDialog::OnCommand(int id, int) {
    if (id == IDOK) {
        // OnOK runs before End, so an override reads its controls while the dialog is still open.
        OnOK();
        End(IDOK);
    } else if (id == IDCANCEL) {
        End(IDCANCEL);
    }
}

INT_PTR CALLBACK lsDialog::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    lsDialog *self = nullptr;
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<lsDialog *>(lParam);
        SetWindowLongPtrA(window, DWLP_USER, lParam);
        // Window() and Item() depend on this, so it is set before OnInitDialog runs.
        self->window_ = window;
        return self->OnInitDialog();
    }
    self = reinterpret_cast<lsDialog *>(GetWindowLongPtrA(window, DWLP_USER));
    // Some messages, WM_SETFONT among them, arrive before WM_INITDIALOG, when no object is stored
    // yet.
    if (!self) {
        return FALSE;
    }
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL && CancelDisabled(window)) {
            return TRUE;
        }
        self->OnCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_CLOSE:
        if (CancelDisabled(window)) {
            return TRUE;
        }
        // With Cancel enabled, an unhandled WM_CLOSE gets the system's default, which comes back
        // as an IDCANCEL command.
        break;
    default: break;
    }
    INT_PTR result = 0;
    if (self->OnMessage(message, wParam, lParam, &result)) {
        // A dialog procedure returns only whether it handled the message; the message's real
        // result has to go through DWLP_MSGRESULT.
        SetWindowLongPtrA(window, DWLP_MSGRESULT, result);
        return TRUE;
    }
    return FALSE;
}

PROPSHEETPAGEA lsPropertyPage::Describe() {
    PROPSHEETPAGEA page;
    std::memset(&page, 0, sizeof page);
    page.dwSize = sizeof page;
    page.dwFlags = PSP_USETITLE;
    page.hInstance = ResourceModule();
    page.pszTemplate = MAKEINTRESOURCEA(templateId_);
    page.pszTitle = title_;
    page.pfnDlgProc = Procedure;
    page.lParam = reinterpret_cast<LPARAM>(this);
    return page;
}

INT_PTR CALLBACK lsPropertyPage::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // For a page, lParam points to the page description, not to the object as in lsDialog; the
        // object is one step further, in its lParam field.
        const PROPSHEETPAGEA *page = reinterpret_cast<const PROPSHEETPAGEA *>(lParam);
        lsPropertyPage *self = reinterpret_cast<lsPropertyPage *>(page->lParam);
        SetWindowLongPtrA(window, DWLP_USER, page->lParam);
        self->window_ = window;
        return self->OnInitDialog();
    }
    lsPropertyPage *self = reinterpret_cast<lsPropertyPage *>(GetWindowLongPtrA(window, DWLP_USER));
    if (!self) {
        return FALSE;
    }
    if (message == WM_COMMAND) {
        self->OnCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    }
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR *>(lParam)->code == static_cast<UINT>(PSN_APPLY)) {
        // Nothing clears this again, so a page object serves for one run of a sheet only.
        self->applied_ = true;
        SetWindowLongPtrA(window, DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE;
    }
    return FALSE;
}

bool RunPropertySheet(HWND owner, const char *caption, lsPropertyPage *const *pages, int count) {
    PROPSHEETPAGEA described[8];
    // The array of descriptions has room for eight pages; other counts are refused before a sheet
    // is shown.
    if (count <= 0 || count > 8) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        described[i] = pages[i]->Describe();
    }
    PROPSHEETHEADERA header;
    std::memset(&header, 0, sizeof header);
    header.dwSize = sizeof header;
    // PSH_PROPSHEETPAGE says that ppsp points to an array of descriptions, not of page handles.
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
    header.hwndParent = owner;
    header.hInstance = ResourceModule();
    header.pszCaption = caption;
    header.nPages = static_cast<UINT>(count);
    header.ppsp = described;
    if (PropertySheetA(&header) < 0) {
        return false;
    }
    // A page that was never shown has no window and gets no PSN_APPLY, so one applied page is
    // enough to mean OK.
    for (int i = 0; i < count; ++i) {
        if (pages[i]->Applied()) {
            return true;
        }
    }
    return false;
}

void FlushKeyMessages() {
    MSG message;
    // The null window takes in messages for every window of this thread; the range also covers
    // character and system key messages.
    while (PeekMessageA(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
}

bool InstallKeyFilter() {
    if (!keyFilter) {
        // The hook covers the calling thread only, so this must be called on the thread that runs
        // the dialogs.
        keyFilter = SetWindowsHookExA(WH_MSGFILTER, KeyFilter, nullptr, GetCurrentThreadId());
    }
    return keyFilter != nullptr;
}

void RemoveKeyFilter() {
    if (keyFilter) {
        UnhookWindowsHookEx(keyFilter);
        keyFilter = nullptr;
    }
}

void SetTextNow(HWND control, const char *text) {
    // UpdateWindow paints without waiting for the message loop, which does not run while a capture
    // is polling; the invalidation then queues a full repaint with the background erased.
    SetWindowTextA(control, text);
    UpdateWindow(control);
    InvalidateRect(control, nullptr, TRUE);
}

} // namespace launcher
