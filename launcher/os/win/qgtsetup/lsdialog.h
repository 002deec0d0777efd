// A small dialog layer over Win32 dialogs and property sheets. A dialog
// object runs a dialog template modally (DialogBoxParamA) with itself kept
// in the window's DWLP_USER; its virtual operations get the messages. A
// property page object is the lParam of its PROPSHEETPAGEA; pages are
// created lazily by the sheet, when first shown.
#ifndef LSDIALOG_H
#define LSDIALOG_H

#include <windows.h>

#include <prsht.h>

namespace launcher {

class lsDialog {
  public:
    explicit lsDialog(int templateId) : templateId_(templateId) {}
    lsDialog(const lsDialog &) = delete;
    lsDialog &operator=(const lsDialog &) = delete;
    virtual ~lsDialog() = default;

    // Runs the dialog modally over owner; the result of EndDialog, or -1
    // when the dialog could not be made.
    INT_PTR DoModal(HWND owner);
    HWND Window() const { return window_; }
    HWND Item(int id) const { return GetDlgItem(window_, id); }
    void End(INT_PTR result) { EndDialog(window_, result); }

  protected:
    // True to let the system set the focus.
    virtual BOOL OnInitDialog() { return TRUE; }
    // A command of a control or a button; the default ends the dialog on
    // OK (after OnOK) and Cancel.
    virtual void OnCommand(int id, int code);
    virtual void OnOK() {}
    // Every other message; answers whether it was handled (with *result).
    virtual bool OnMessage(UINT, WPARAM, LPARAM, INT_PTR *) { return false; }

  private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    int templateId_;
    HWND window_ = nullptr;
};

class lsPropertyPage {
  public:
    lsPropertyPage(int templateId, const char *title) : templateId_(templateId), title_(title) {}
    lsPropertyPage(const lsPropertyPage &) = delete;
    lsPropertyPage &operator=(const lsPropertyPage &) = delete;
    virtual ~lsPropertyPage() = default;

    // The page's description for PropertySheetA (no help button).
    PROPSHEETPAGEA Describe();
    HWND Window() const { return window_; }
    HWND Item(int id) const { return GetDlgItem(window_, id); }
    // The sheet closed with OK while this page existed.
    bool Applied() const { return applied_; }

  protected:
    virtual BOOL OnInitDialog() { return TRUE; }
    virtual void OnCommand(int, int) {}

  private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    int templateId_;
    const char *title_;
    HWND window_ = nullptr;
    bool applied_ = false;
};

// Runs a modal property sheet of the pages over owner, with no Apply and no
// help button. True when it was closed with OK.
bool RunPropertySheet(HWND owner, const char *caption, lsPropertyPage *const *pages, int count);

// The module of the program's resources.
HINSTANCE ResourceModule();
void SetResourceModule(HINSTANCE module);

// Removes every keyboard message waiting for the thread (after a capture,
// so keys held there reach no dialog, Alt and F10 included).
void FlushKeyMessages();

// The thread's message filter: dialogs and sheets never see key-down or
// key-up messages in their modal loops. Install returns false on failure.
bool InstallKeyFilter();
void RemoveKeyFilter();

// Sets a control's text and repaints it at once.
void SetTextNow(HWND control, const char *text);

} // namespace launcher

#endif
