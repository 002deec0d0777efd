// The launcher's dialogs: main dialog, graphics, audio and language
// dialogs, and the control settings sheet with its three binding pages.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstring>

#include "fwlog.h"
#include "lscontrols.h"
#include "lsdialog.h"
#include "lslauncher.h"
#include "lsresource.h"
#include "lssettings.h"
#include "lstexts.h"
#include "lsui.h"
#include "plinputmanager.h"

namespace launcher {

namespace {

// The launcher's state while it runs.
const LauncherSystem *launcherSystem = nullptr;
// One copy serves all dialogs. The main dialog fills it when it opens, the option dialogs and
// binding pages change it in place, and Play Game and Exit write it out.
LauncherSettings settings;
// Set only while RunControlSheet runs; the binding pages use it without a null check, so no page
// may exist outside that call.
plInputManager *controlSheetInputManager = nullptr;

// Localisation through a dialog window.
class WindowTexts : public LocalisableDialog {
  public:
    explicit WindowTexts(HWND window) : window_(window) {}
    void SetTitle(const char *text) override { SetWindowTextA(window_, text); }
    bool SetControlText(std::int32_t controlId, const char *text) override {
        HWND control = GetDlgItem(window_, controlId);
        if (!control) {
            return false;
        }
        SetWindowTextA(control, text);
        return true;
    }

  private:
    HWND window_;
};

// The pictures are drawn here: bands of colour over a gradient.
HBITMAP MakePicture(int width, int height, COLORREF from, COLORREF to) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // The negative height makes the bitmap top-down, so row y starts at pixel y * width. At 32
    // bits a pixel, rows need no padding.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    // The pixel memory belongs to the bitmap and goes away with DeleteObject.
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) {
        return nullptr;
    }
    auto *pixels = static_cast<std::uint32_t *>(bits);
    for (int y = 0; y < height; ++y) {
        // The weight runs from 0 in the top row to 255 in the bottom one: with height 44, row 21
        // gives 21 * 255 / 43 = 124. A height of 1 would divide by zero, hence the test.
        const int t = height > 1 ? y * 255 / (height - 1) : 0;
        const int r = (GetRValue(from) * (255 - t) + GetRValue(to) * t) / 255;
        const int g = (GetGValue(from) * (255 - t) + GetGValue(to) * t) / 255;
        const int b = (GetBValue(from) * (255 - t) + GetBValue(to) * t) / 255;
        for (int x = 0; x < width; ++x) {
            // The picture is divided into blocks of 8 by 8 pixels, and every fourth diagonal of
            // blocks gets more red. Pixel (16, 16) is in block 2, 2; the sum 4 divides by 4, so it
            // is brightened.
            const int band = ((x / 8 + y / 8) % 4 == 0) ? 24 : 0;
            // The bitmap keeps red in bits 16 to 23, while COLORREF keeps it in the lowest byte,
            // so the channels are taken apart and put together anew. Red is held at 255 because
            // 240 + 24 = 264 would spill into the top byte.
            pixels[y * width + x] = static_cast<std::uint32_t>(((r + band > 255 ? 255 : r + band) << 16) |
                                                               (g << 8) | b);
        }
    }
    return bitmap;
}

void SetPicture(HWND dialog, int id, int width, int height, COLORREF from, COLORREF to) {
    if (HWND control = GetDlgItem(dialog, id)) {
        HBITMAP bitmap = MakePicture(width, height, from, to);
        HBITMAP old = reinterpret_cast<HBITMAP>(
            SendMessageA(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
        // The control hands back the bitmap it showed before, which is deleted so that replacing a
        // picture leaves no handle behind.
        if (old) {
            DeleteObject(old);
        }
    }
}

HICON MakeIcon(int size) {
    HBITMAP colour = MakePicture(size, size, RGB(30, 60, 140), RGB(200, 120, 20));
    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    ICONINFO info = {};
    info.fIcon = TRUE;
    info.hbmColor = colour;
    info.hbmMask = mask;
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect copies both bitmaps, so they are deleted here; the icon itself belongs to
    // the caller.
    DeleteObject(colour);
    DeleteObject(mask);
    return icon;
}

// ---------------------------------------------------------------------------
// Option dialogs.

class GraphicsDialog : public lsDialog {
  public:
    GraphicsDialog() : lsDialog(IDD_GRAPHICS) {}
    // Position in the resolution list. The caller sets it before DoModal and uses it afterwards
    // only when the answer was IDOK.
    int index = 0;
    int windowed = 0;

  protected:
    BOOL OnInitDialog() override {
        SetWindowTextA(Window(), LauncherTextFor(TEXT_GRAPHICS_SETTINGS));
        SetDlgItemTextA(Window(), IDC_RESOLUTION_GROUP, LauncherTextFor(TEXT_SCREEN_RESOLUTION));
        HWND combo = Item(IDC_RESOLUTION);
        // The position in the list is used as the index into ResolutionTexts, so the entries must
        // stay in the order they are added.
        for (const char *text : ResolutionTexts) {
            SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        }
        SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        // The check box is cleared, disabled and hidden, so whatever the caller put into windowed,
        // it is 0 once the dialog has opened and ApplyResolution is passed false.
        windowed = 0;
        CheckDlgButton(Window(), IDC_WINDOWED, BST_UNCHECKED);
        EnableWindow(Item(IDC_WINDOWED), FALSE);
        ShowWindow(Item(IDC_WINDOWED), SW_HIDE);
        return TRUE;
    }
    void OnCommand(int id, int code) override {
        if (id == IDC_RESOLUTION && code == CBN_SELCHANGE) {
            ReadSelection();
            return;
        }
        // The base class ends the dialog on OK and Cancel; without this call neither button would
        // close it.
        lsDialog::OnCommand(id, code);
    }
    void OnOK() override { ReadSelection(); }

  private:
    void ReadSelection() {
        const LRESULT selection = SendMessageA(Item(IDC_RESOLUTION), CB_GETCURSEL, 0, 0);
        // With nothing selected, index keeps its earlier value.
        if (selection != CB_ERR) {
            index = static_cast<int>(selection);
        }
    }
};

// The dialog holds no setting of its own: its answer is only whether it ended with OK, and Audio()
// in the main dialog turns that into the stored value.
class AudioDialog : public lsDialog {
  public:
    AudioDialog() : lsDialog(IDD_AUDIO) {}

  protected:
    BOOL OnInitDialog() override {
        // Ids 1 and 2 are IDOK and IDCANCEL, here given texts 23 and 24. Texts 34 to 36 are the
        // three lines of the surround notice.
        static const TextBinding kTexts[] = {{1003, 34}, {1004, 35}, {1005, 36}, {1, 23}, {2, 24}, {0, -1}};
        WindowTexts texts(Window());
        LocaliseTexts(texts, TEXT_AUDIO_SETTINGS, kTexts);
        SetPicture(Window(), IDC_AUDIO_LOGO1, 140, 44, RGB(10, 10, 10), RGB(200, 30, 30));
        SetPicture(Window(), IDC_AUDIO_LOGO2, 140, 44, RGB(10, 10, 10), RGB(30, 160, 60));
        return TRUE;
    }
};

// Asks for one of the five languages. The caller puts the current one into language and reads the
// choice from it after IDOK. With firstRun set, Cancel is disabled, and lsDialog then ignores the
// close box as well, so the prompt can only be answered with OK.
class LanguageDialog : public lsDialog {
  public:
    LanguageDialog() : lsDialog(IDD_LANGUAGE) {}
    int language = -1;
    bool firstRun = false;

  protected:
    BOOL OnInitDialog() override {
        // The five radio buttons need consecutive ids in language order: language 3 checks
        // IDC_ENGLISH + 3. A value outside 0 to 4, such as the initial -1, falls back to English.
        CheckRadioButton(Window(), IDC_ENGLISH, IDC_SPANISH, IDC_ENGLISH + (language >= 0 && language < 5 ? language : 0));
        static const TextBinding kTexts[] = {{1002, 5}, {1, 23}, {2, 24}, {0, -1}};
        WindowTexts texts(Window());
        LocaliseTexts(texts, TEXT_LANGUAGE_SETTINGS, kTexts);
        static const COLORREF kFlags[5][2] = {{RGB(0, 36, 125), RGB(207, 20, 43)}, {RGB(0, 85, 164), RGB(239, 65, 53)},
                                              {RGB(0, 0, 0), RGB(255, 206, 0)}, {RGB(0, 146, 70), RGB(206, 43, 55)},
                                              {RGB(170, 21, 27), RGB(241, 191, 0)}};
        // The picture ids are consecutive from IDC_FLAG_FIRST, in the same order as the languages.
        for (int i = 0; i < 5; ++i) {
            SetPicture(Window(), IDC_FLAG_FIRST + i, 36, 22, kFlags[i][0], kFlags[i][1]);
        }
        if (firstRun) {
            EnableWindow(Item(IDCANCEL), FALSE);
        }
        return TRUE;
    }
    void OnOK() override {
        // If no button is checked, language keeps the value the caller gave it.
        for (int i = 0; i < 5; ++i) {
            if (IsDlgButtonChecked(Window(), IDC_ENGLISH + i) == BST_CHECKED) {
                language = i;
            }
        }
    }
};

// ---------------------------------------------------------------------------
// Control settings sheet.

class SystemPoller : public CapturePoller {
  public:
    explicit SystemPoller(plInputManager &manager) : manager_(manager) {}
    bool poll() override {
        manager_.updateAll();
        return true;
    }

  private:
    // Held by reference; the poller lives inside one Capture call, well within the life of the
    // sheet's manager.
    plInputManager &manager_;
};

// The kind selects a page's action table, its row count and its part of the binding table; Rows,
// RowCount and Slots must agree on it.
enum PageKind { PAGE_KEYBOARD, PAGE_MOUSE, PAGE_JOYSTICK };

// One page of the control sheet. Row n of its action table names the label and button, and slot n
// of its part of settings.bindings holds the code shown there. Every change goes straight into
// settings.bindings; nothing is written to the settings until the sheet closes with OK, and
// RunControlSheet puts the old table back otherwise.
class BindingPage : public lsPropertyPage {
  public:
    BindingPage(PageKind kind, int templateId, const char *title)
        : lsPropertyPage(templateId, title), kind_(kind) {}

  protected:
    BOOL OnInitDialog() override {
        SetDlgItemTextA(Window(), IDC_RESTORE_DEFAULTS, LauncherTextFor(TEXT_RESTORE_DEFAULTS));
        SetDlgItemTextA(Window(), IDC_CHANGE_HINT, LauncherTextFor(TEXT_CHANGE_CONTROL_HINT));
        if (kind_ == PAGE_MOUSE) {
            SetDlgItemTextA(Window(), IDC_MOUSE_WHEEL, LauncherTextFor(TEXT_MOUSE_WHEEL));
            SetDlgItemTextA(Window(), IDC_CYCLE_WEAPON, LauncherTextFor(TEXT_CYCLE_WEAPON));
        }
        if (kind_ == PAGE_JOYSTICK) {
            HWND combo = Item(IDC_ACTIVE_DEVICE);
            // "Disabled" is entry 0, so joystick n stands at entry n + 1, and the entry numbers
            // exchanged with SelectStoredJoystick and ChooseJoystick count it in.
            SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LauncherTextFor(TEXT_DISABLED)));
            SetDlgItemTextA(Window(), IDC_JOYSTICK_LABEL, LauncherTextFor(TEXT_JOYSTICK_LABEL));
            for (int n = 0;; ++n) {
                auto *joystick = static_cast<plJoystickBase *>(
                    controlSheetInputManager->findDevice(PL_DEVICE_JOYSTICK, n));
                // The joysticks are numbered without gaps from 0, and the first number without a
                // device ends the list.
                if (!joystick) {
                    break;
                }
                SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(joystick->getName()));
            }
            // Done before ShowAll, because the rows look at the controller recorded in the
            // bindings to decide whether they are enabled.
            const int entry = SelectStoredJoystick(*controlSheetInputManager, &settings.bindings);
            SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
        }
        ShowAll();
        return TRUE;
    }

    void OnCommand(int id, int code) override {
        if (id == IDC_RESTORE_DEFAULTS && code == BN_CLICKED) {
            RestoreDefaults();
            ShowAll();
            return;
        }
        if (id == IDC_ACTIVE_DEVICE && code == CBN_SELCHANGE) {
            const LRESULT entry = SendMessageA(Item(IDC_ACTIVE_DEVICE), CB_GETCURSEL, 0, 0);
            if (entry != CB_ERR) {
                ChooseJoystick(*controlSheetInputManager, &settings.bindings, static_cast<int>(entry));
                // Another controller can change both the codes and whether the rows are enabled,
                // so the whole page is redrawn.
                ShowAll();
            }
            return;
        }
        // Only clicks are looked up; a negative row means that the command came from some other
        // control and is ignored.
        const int row = code == BN_CLICKED ? ActionRowOfButton(Rows(), RowCount(), id) : -1;
        if (row >= 0) {
            Capture(row);
        }
    }

  private:
    const BindingActionRow *Rows() const {
        return kind_ == PAGE_KEYBOARD ? KeyboardActionTable : kind_ == PAGE_MOUSE ? MouseActionTable
                                                                                  : JoystickActionTable;
    }
    int RowCount() const {
        return kind_ == PAGE_KEYBOARD ? KEYBOARD_BINDING_COUNT : kind_ == PAGE_MOUSE ? MOUSE_BINDING_COUNT
                                                                                    : JOYSTICK_BINDING_COUNT;
    }
    // Points into the shared settings, so writing to a slot changes the binding itself, not a
    // copy.
    std::int32_t *Slots() {
        const int first = kind_ == PAGE_KEYBOARD ? InputBindingTable::KEYBOARD_FIRST
                          : kind_ == PAGE_MOUSE  ? InputBindingTable::MOUSE_FIRST
                                                 : InputBindingTable::JOYSTICK_FIRST;
        return &settings.bindings.entries[first];
    }

    // Overwrites only this page's slots. For a controller the defaults depend on the product
    // recorded in the bindings, so the same button can give different results for different
    // devices.
    void RestoreDefaults() {
        if (kind_ == PAGE_KEYBOARD) {
            std::memcpy(Slots(), DefaultKeyboardBindings, sizeof(std::int32_t) * KEYBOARD_BINDING_COUNT);
        } else if (kind_ == PAGE_MOUSE) {
            std::memcpy(Slots(), DefaultMouseBindings, sizeof(std::int32_t) * MOUSE_BINDING_COUNT);
        } else {
            std::memcpy(Slots(), JoystickDefaultsForProduct(BindingTableGuid(settings.bindings)),
                        sizeof(std::int32_t) * JOYSTICK_BINDING_COUNT);
        }
    }

    void ShowRow(int row) {
        const BindingActionRow &r = Rows()[row];
        HWND label = Item(r.labelId);
        HWND button = Item(r.buttonId);
        SetWindowTextA(label, LauncherTextFor(r.textIndex));
        const std::int32_t code = Slots()[row];
        if (kind_ == PAGE_KEYBOARD) {
            // Each row passes its own buffer for the key's name, so that naming one key does not
            // disturb the text of another row.
            SetTextNow(button, KeyboardBindingText(code, plInputManager::getKeyboard(), keyNames_[row]));
            // A row with a nonzero flag shows its binding, but its button is disabled, so it
            // cannot be captured anew.
            EnableWindow(button, r.flag ? FALSE : TRUE);
        } else if (kind_ == PAGE_MOUSE) {
            SetTextNow(button, MouseBindingName(static_cast<std::uint32_t>(code), LauncherLanguage));
            EnableWindow(button, r.flag ? FALSE : TRUE);
        } else {
            const SettingsGuid guid = BindingTableGuid(settings.bindings);
            const SettingsGuid zero = {};
            // With no controller chosen, the label and button are disabled and the button stays
            // blank instead of naming a stored code. The row's flag plays no part on this page.
            const bool none = std::memcmp(&guid, &zero, sizeof guid) == 0;
            EnableWindow(label, none ? FALSE : TRUE);
            EnableWindow(button, none ? FALSE : TRUE);
            SetTextNow(button, none ? "" : JoystickBindingName(static_cast<std::uint32_t>(code), LauncherLanguage));
        }
    }

    void ShowAll() {
        for (int row = 0; row < RowCount(); ++row) {
            ShowRow(row);
        }
    }

    // Takes a new binding for one row. The button is blanked to show that input is awaited, the
    // devices are acquired for the capture and given back after it, and leftover key messages are
    // removed. The call returns only when the capture has ended, so the sheet handles no commands
    // in between.
    void Capture(int row) {
        HWND button = Item(Rows()[row].buttonId);
        SetTextNow(button, "");
        plInputManager &manager = *controlSheetInputManager;
        SystemPoller poller(manager);
        // The parent of a page is the sheet, the top-level window for which the devices are
        // acquired.
        BeginCapture(manager, GetParent(Window()));
        CaptureResult result = CAPTURE_UNAVAILABLE;
        switch (kind_) {
        case PAGE_KEYBOARD: result = CaptureKey(manager, poller, &settings.bindings, row); break;
        case PAGE_MOUSE: result = CaptureMouseButton(manager, poller, &settings.bindings, row); break;
        case PAGE_JOYSTICK: result = CaptureJoystickInput(manager, poller, &settings.bindings, row); break;
        }
        EndCapture(manager);
        // Keys pressed during the capture may still be queued; without this, the sheet would act
        // on them once its loop runs again.
        FlushKeyMessages();
        if (result == CAPTURE_UNAVAILABLE) {
            LogPrintf(LOG_WARNING, "qgtsetup: no device for the capture");
        }
        // Takes away the pressed look that the button may have kept from the click.
        SendMessageA(button, BM_SETSTATE, FALSE, 0);
        // Also brings back the old text of the blanked button when the capture changed nothing.
        ShowAll();
    }

    PageKind kind_;
    // One name buffer for each keyboard row, filled as the rows are shown.
    char keyNames_[KEYBOARD_BINDING_COUNT][KEY_NAME_ROOM] = {};
};

// Runs the control sheet from start to end: loads the bindings, sets up the input devices, lets
// the pages edit the shared bindings, then stores or undoes the edits and releases the devices.
void RunControlSheet(HWND mainWindow) {
    ReadInputBindings(settings.bindings.entries);
    // Window, active state and report function belong to the class, not to one manager, and are
    // set before create() runs.
    plInputManager::setWindow(mainWindow, false);
    plInputManager::setActive(true);
    plInputManager::setReport(LogWarningText);
    plInputManager manager;
    manager.create();
    // Nothing is acquired here: each capture acquires for the sheet and
    // unacquires when it ends, so the main window keeps its mouse and keys.
    controlSheetInputManager = &manager;
    BindingPage keyboard(PAGE_KEYBOARD, IDD_KEYBOARD_PAGE, LauncherTextFor(TEXT_KEYBOARD));
    BindingPage mouse(PAGE_MOUSE, IDD_MOUSE_PAGE, LauncherTextFor(TEXT_MOUSE));
    BindingPage joystick(PAGE_JOYSTICK, IDD_JOYSTICK_PAGE, LauncherTextFor(TEXT_JOYSTICK));
    lsPropertyPage *const pages[] = {&keyboard, &mouse, &joystick};
    // Taken after the bindings are loaded and before a page can change them, so that Cancel has
    // something to go back to.
    const InputBindingTable copy = settings.bindings;
    // False covers Cancel as well as a sheet that could not be opened; the bindings are put back
    // in both cases.
    if (RunPropertySheet(mainWindow, LauncherTextFor(TEXT_CONTROL_SETTINGS), pages, 3)) {
        SettingsWriteControls(settings.bindings);
    } else {
        settings.bindings = copy;
    }
    // The sheet is gone by now, so no page can use the pointer any more; it is cleared before the
    // manager is released.
    controlSheetInputManager = nullptr;
    plInputManager::setActive(false);
    manager.release();
}

// ---------------------------------------------------------------------------
// Main dialog.

class MainDialog : public lsDialog {
  public:
    MainDialog() : lsDialog(IDD_MAIN) {}
    // WM_SETICON does not copy the icon, so it has to live as long as the window; the object
    // outlasts DoModal, which makes this the right place. The icon is null when the start stopped
    // early.
    ~MainDialog() override {
        if (icon_) {
            DestroyIcon(icon_);
        }
    }

  protected:
    // The order matters: the DirectX check comes before anything is read, the language is settled
    // before any text is set, and the settings are loaded before the Direct3D check, which can end
    // the start early.
    BOOL OnInitDialog() override {
        SetWindowTextA(Window(), "quellgate demo");
        std::uint32_t version = 0;
        const bool queried = launcherSystem->directXVersion(&version);
        if (!DirectXVersionSufficient(queried, version)) {
            MessageBoxA(Window(), "This program requires DirectX 9.0 or better.", "quellgate", MB_OK);
            // Ending the dialog during its initialisation closes it before it is shown; no
            // settings have been read or written by then.
            End(0);
            return FALSE;
        }
        SetPicture(Window(), IDC_PICTURE, 240, 212, RGB(10, 20, 40), RGB(90, 140, 200));
        SetPicture(Window(), IDC_BANNER, 426, 40, RGB(60, 20, 10), RGB(220, 160, 40));
        if (SettingsFileExists()) {
            ReadLanguageSetting(&LauncherLanguage);
        } else {
            LanguageDialog prompt;
            prompt.language = LauncherLanguage;
            prompt.firstRun = true;
            // If the prompt could not be opened, the language stays as it was and nothing is
            // stored here.
            if (prompt.DoModal(Window()) == IDOK && prompt.language >= 0) {
                LauncherLanguage = prompt.language;
                SettingsWriteLanguage(LauncherLanguage);
            }
        }
        // Read before the device checks: after a stop there, Play Game and
        // Exit write what the file held, never zeros.
        LauncherReadSettings(&settings);
        if (!launcherSystem->direct3DUsable()) {
            LogPrintf(LOG_ERROR, "qgtsetup: no Direct3D 9 hardware device");
            // The dialog stays open, but without the icon and with the texts of its template,
            // since Localise has not run.
            return FALSE;
        }
        icon_ = MakeIcon(32);
        SendMessageA(Window(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
        SendMessageA(Window(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
        EnableWindow(Item(IDC_LANGUAGE_SETTINGS), FALSE);
        ShowWindow(Item(IDC_LANGUAGE_SETTINGS), SW_HIDE);
        Localise();
        return TRUE;
    }

    void OnCommand(int id, int code) override {
        // Enter and Escape also arrive with code 0, the value of BN_CLICKED. Escape reaches the
        // IDCANCEL case, while IDOK has no case and does nothing, because the base class is not
        // called here.
        if (code != BN_CLICKED) {
            return;
        }
        switch (id) {
        case IDC_PLAY_GAME: PlayGame(); break;
        case IDC_EXIT:
            LauncherWriteSettings(settings, LauncherLanguage);
            End(0);
            break;
        case IDC_GRAPHICS_SETTINGS: Graphics(); break;
        case IDC_AUDIO_SETTINGS: Audio(); break;
        case IDC_CONTROL_SETTINGS: RunControlSheet(Window()); break;
        case IDC_LANGUAGE_SETTINGS: Language(); break;
        case IDC_VISIT_WEB_PAGE: launcherSystem->open(launcherSystem->webAddress, nullptr, nullptr); break;
        case IDCANCEL: End(IDCANCEL); break;  // the close box: nothing written
        default: break;
        }
    }

  private:
    void Localise() {
        static const TextBinding kTexts[] = {{2007, 0}, {2004, 1}, {2006, 2}, {2009, 4},
                                             {2010, 3}, {2008, 6}, {2005, 7}, {0, -1}};
        WindowTexts texts(Window());
        // The title index -1 leaves the window's title alone, so it reads the same in every
        // language.
        LocaliseTexts(texts, -1, kTexts);
    }

    void Graphics() {
        // Read again so that the dialog starts from the stored values; the stored width is then
        // turned into a position in the resolution list.
        ReadDisplaySettings(&settings.display);
        GraphicsDialog dialog;
        dialog.index = ResolutionIndexForWidth(settings.display.width);
        dialog.windowed = settings.display.windowed != 0 ? 1 : 0;
        if (dialog.DoModal(Window()) == IDOK) {
            ApplyResolution(&settings.display, dialog.index, dialog.windowed != 0);
        }
        // Written whatever the answer was; after Cancel these are the values just read.
        SettingsWriteDisplay(settings.display);
    }

    void Audio() {
        SettingsReadAudio(&settings.eax);
        AudioDialog dialog;
        if (dialog.DoModal(Window()) == IDOK) {
            // OK always stores 1; Cancel keeps the value that was read and writes nothing.
            settings.eax = 1;
            SettingsWriteAudio(settings.eax);
        }
    }

    void Language() {
        LanguageDialog dialog;
        dialog.language = LauncherLanguage;
        if (dialog.DoModal(Window()) == IDOK && dialog.language >= 0) {
            LauncherLanguage = dialog.language;
            SettingsWriteLanguage(LauncherLanguage);
        }
        // Sets the main dialog's texts anew, so that a change of language shows at once; after
        // Cancel the texts come out the same.
        Localise();
    }

    void PlayGame() {
        // The settings are written before the game is started, so they are already stored when it
        // runs.
        LauncherWriteSettings(settings, LauncherLanguage);
        char folder[GAME_PATH_ROOM];
        const DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
        char path[GAME_PATH_ROOM];
        // GetCurrentDirectoryA returns 0 on failure, and the size it needs when the buffer is too
        // small, so a length of at least the buffer's size means that folder holds no usable path.
        // BuildGamePath is tried only after both tests.
        if (length == 0 || length >= sizeof folder || !BuildGamePath(folder, path)) {
            LogPrintf(LOG_ERROR, "qgtsetup: the game's path is too long");
        } else if (!launcherSystem->open(path, "", folder)) {
            LogPrintf(LOG_ERROR, "qgtsetup: couldn't start %s", path);
        }
        // The launcher closes whether or not the game could be started; a failure shows only in
        // the log.
        End(0);
    }

    HICON icon_ = nullptr;
};

} // namespace

// Sets up the shared state, runs the main dialog and returns its result: 0 after Play Game or
// Exit, IDCANCEL after the close box, -1 when the dialog could not be made.
INT_PTR LauncherRun(const LauncherSystem &system) {
    // Only the address is kept, so system must live until this call returns; the main dialog
    // already uses it while opening.
    launcherSystem = &system;
    LauncherSettingsInit(&settings);
    // The tab classes are for the property sheet, which shows its pages as tabs.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
    // Stays in place until the main dialog has ended, so it covers the option dialogs and the
    // control sheet opened from it as well.
    InstallKeyFilter();
    MainDialog dialog;
    const INT_PTR result = dialog.DoModal(nullptr);
    RemoveKeyFilter();
    return result;
}

} // namespace launcher
