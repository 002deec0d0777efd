// The three DirectInput devices of the input layer: the system keyboard and
// mouse (buffered data) and one object per attached game controller
// (buffered, or polled when DirectInput says so). Created, acquired, read
// and deleted by plInputManager only.
#ifndef PLINPUTDEVICES_H
#define PLINPUTDEVICES_H

#include <cstdint>

#include "plinputmanager.h"

// The unshifted and shifted character of a scan code (United Kingdom
// layout, Windows-1252, the pound and not signs sign-extended); 0 for keys
// without one or outside 0-255.
std::int32_t plScanCodeChar(std::int32_t scan, bool shifted);

class plKeyboardDevice : public plKeyboardBase {
public:
    plKeyboardDevice();
    // Frees every queued event.
    ~plKeyboardDevice() override;

    bool create(std::int32_t index) override;
    void destroy() override;
    bool setCoopLevel() override;
    bool acquire() override;
    bool update() override;

    bool testKeyState(std::int32_t scan, std::int32_t query) const override;
    plKeyEvent popTypedKey() override;
    void clearTypedKeys() override;
    const char *getKeyName(std::int32_t scan) override;
    void clearKeyStates() override;

    std::int32_t typedKeyCount() const { return queue_.count(); }

private:
    bool held(std::int32_t scan) const { return down_[scan] != 0; }
    std::int32_t modifierBits() const;

    std::uint8_t down_[256];
    std::uint8_t pressed_[256];
    std::uint8_t released_[256];
    plDeviceList<plKeyEvent> queue_;
};

class plMouseDevice : public plMouseBase {
public:
    plMouseDevice();

    bool create(std::int32_t index) override;
    void destroy() override;
    bool setCoopLevel() override;
    bool acquire() override;
    bool update() override;

    std::int32_t getButtonCount() const override { return 3; }
    bool testButtonState(std::int32_t index, std::int32_t query) const override;
    void setBounds(const plRect &bounds) override { bounds_ = bounds; }
    plPoint getPosition() const override { return position_; }
    plPoint getMotion() const override { return position_.difference(previous_); }
    plPoint getCursor() const override { return cursor_; }
    void setPosition(const plPoint &position) override { position_ = position; }
    std::int32_t getWheel() const override { return wheel_; }

private:
    plPoint previous_;
    plPoint position_;
    plPoint cursor_;
    std::uint8_t down_[3];
    std::uint8_t pressed_[3];
    std::uint8_t released_[3];
    std::int32_t wheel_;
    plRect bounds_;
};

class plJoystickDevice : public plJoystickBase {
public:
    plJoystickDevice();
    ~plJoystickDevice() override = default;

    bool create(std::int32_t index) override;
    void destroy() override;
    bool setCoopLevel() override;
    bool acquire() override;
    bool update() override;

    std::int32_t getButtonCount() const override { return 11; }
    bool testButtonState(std::int32_t index, std::int32_t query) const override;
    std::int32_t getAxisCount() const override { return 8; }
    std::int32_t getAxis(std::int32_t index) const override;
    bool testPovDirection(std::int32_t index) const override;
    const char *getName() const override { return name_; }
    plGuid getProductGuid() const override { return product_; }

    bool isPolled() const { return polled_; }

private:
    void setButton(std::int32_t index, std::uint32_t data);

    plDeviceInstance instance_;
    void *device_ = nullptr;
    bool polled_ = false;
    std::int32_t axes_[8];
    std::int32_t pov_ = 0;
    std::uint8_t down_[16];
    std::uint8_t pressed_[16];
    std::uint8_t released_[16];
    char name_[260];
    plGuid product_;
};

// Direction bits of a point-of-view angle in hundredths of a degree: 1 left,
// 2 right, 4 up, 8 down; 0 for the centred value and angles between the
// eight directions.
std::int32_t plPovDirectionBits(std::uint32_t angle);

#endif
