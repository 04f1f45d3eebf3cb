/*
 * Drives the motion sensor and the wheel on a simulated phone and checks what reaches a window's
 * message queue. A changed sensor value becomes a posted message once checkRegistryNotifications
 * runs; a wheel step needs no such call. The tests take messages off the queue without dispatching
 * them, so the reaction to a report is tested separately through windowProc and
 * onMotionSensorEvent. Sensor, wheel, service and profile are shared state, which the fixture puts
 * back after each test.
 */
#include "sensors/motion_sensor.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/gestures.h"
#include "app/ui_state.h"
#include "app/window_proc.h"
#include "platform/device_profile.h"
#include "platform/display/module_loader.h"
#include "platform/error.h"
#include "platform/event.h"
#include "platform/handle_table.h"
#include "platform/htc_api.h"
#include "platform/phone_registry.h"
#include "platform/registry.h"
#include "platform/wait.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "sensors/nav_wheel.h"
#include "test_device.h"

namespace {

LRESULT plainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

struct Posted {
    UINT message;
    WPARAM wParam;
};

// A window of this thread to receive the notifications and wheel steps, on a device whose
// profile has the sensor and the wheel.
class PhoneSensors : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(selectDeviceProfile("htc-touch"));
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = plainProcedure;
        windowClass.lpszClassName = u"SensorTest";
        ASSERT_NE(RegisterClassW(&windowClass), 0);
        window_ = CreateWindowExW(0, u"SensorTest", u"SensorTest", 0, 0, 0, 10, 10, nullptr,
                                  nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        resetMotionSensor();
        resetNavWheel();
    }
    // Sensor and wheel let go of the window before it is destroyed, and the class can be
    // unregistered only once its window is gone. Draining the queue keeps left-over messages out
    // of the next test's counts.
    void TearDown() override {
        resetMotionSensor();
        closeNavWheel();
        resetNavWheel();
        stopSensorService();
        DestroyWindow(window_);
        UnregisterClassW(u"SensorTest", nullptr);
        received();
        selectDeviceProfile("qvga");
    }
    static std::vector<Posted> received() {
        std::vector<Posted> all;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            all.push_back({message.message, message.wParam});
        return all;
    }
    // Whether the service's event of that name is signalled now.
    static bool signalled(const char16_t* name) {
        // If the name exists, this opens that event with its state kept; otherwise it makes an
        // unsignalled one, so a missing event reads as false.
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name);
        bool set = WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
        // Waiting does not clear a manual-reset event, so it is reset here and the next query sees
        // only a new signal.
        EventModify(event, EVENT_RESET);
        CloseHandle(event);
        return set;
    }
    TestDevice device_;
    HWND window_ = nullptr;
};

} // namespace

TEST_F(PhoneSensors, SensorNeedsItsValueAndItsRunningService) {
    stopSensorService();
    EXPECT_FALSE(isMotionSensorPresent()) << "no value yet";
    ASSERT_TRUE(writeSensorValue(0));
    EXPECT_TRUE(isMotionSensorPresent());
    EXPECT_FALSE(startMotionSensor(window_)) << "the service does not run";
    EXPECT_FALSE(stopMotionSensor());
    EXPECT_TRUE(received().empty());

    ASSERT_TRUE(startSensorService());
    EXPECT_TRUE(startMotionSensor(window_));
    EXPECT_TRUE(signalled(u"HTC_GSENSOR_SERVICESTART"));
    EXPECT_NE(sensorNotification, nullptr);

    // Every change of the value is posted once, with the new value.
    ASSERT_TRUE(writeSensorValue(0x12));
    checkRegistryNotifications();
    // Writing 0x12 again is no change and posts nothing, so the three writes give two messages.
    ASSERT_TRUE(writeSensorValue(0x12));
    checkRegistryNotifications();
    ASSERT_TRUE(writeSensorValue(0x10));
    checkRegistryNotifications();
    std::vector<Posted> posted = received();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].message, motionSensorMessage);
    EXPECT_EQ(posted[0].wParam, 0x12u);
    EXPECT_EQ(posted[1].wParam, 0x10u);

    // A value taken away is reported as 0.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\HTC\\HTCSensor"), ERROR_SUCCESS);
    checkRegistryNotifications();
    posted = received();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, 0u);

    EXPECT_TRUE(stopMotionSensor());
    EXPECT_TRUE(signalled(u"HTC_GSENSOR_SERVICESTOP"));
    // The value was deleted above, so this write is a change that a notification still registered
    // would post.
    ASSERT_TRUE(writeSensorValue(0x13));
    checkRegistryNotifications();
    EXPECT_TRUE(received().empty()) << "no notification after the stop";
    EXPECT_EQ(RegistryCloseNotification(reinterpret_cast<HREGNOTIFY>(1)), E_INVALIDARG);
}

TEST_F(PhoneSensors, ProfileWithoutSensorHasNoService) {
    stopSensorService();
    ASSERT_TRUE(selectDeviceProfile("qvga"));
    // Seeding follows the selected profile: the service stopped above stays stopped for qvga and
    // is started for htc-touch.
    seedPhoneRegistry();
    EXPECT_FALSE(sensorServiceRunning());
    ASSERT_TRUE(selectDeviceProfile("htc-touch"));
    seedPhoneRegistry();
    EXPECT_TRUE(sensorServiceRunning());
    EXPECT_TRUE(isMotionSensorPresent());
}

// Reports outside the viewer and the zoom only move the reference; the turns themselves are
// driven end to end in the scenario tests.
TEST_F(PhoneSensors, ReportsMoveTheReferenceByTheirRules) {
    uiState = Grid;
    menuOpen = false;
    struct Step {
        WPARAM value;
        bool menu;
        uint8_t reference;
    } steps[] = {
        {0x10, false, 0},  {0x12, false, 2},  {0x13, false, 3}, {0x1F, false, 3},
        {0x0, false, 255}, {0x1F, false, 15}, {0x11, false, 1}, {0x12, true, 1},
        {0x0, true, 1},    {0x0, false, 255}, {0x23, false, 3},
    };
    // The reference takes the report's low four bits: 0x12 gives 2, 0x23 gives 3. A report of 0
    // sets it to 255, meaning no reference. 0x1F leaves a reference of 3 alone, but after 255 it
    // sets 15. With the menu open, neither 0x12 nor 0 changes it.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.value);
        pressX = 77;
        menuOpen = s.menu;
        EXPECT_EQ(windowProc(nullptr, motionSensorMessage, s.value, 0), 0);
        EXPECT_EQ(lastOrientation, s.reference);
    }
    menuOpen = false;
    pressX = 77;
    // The last step left the reference at 3, so this is not a first report.
    onMotionSensorEvent(0x10);
    EXPECT_EQ(pressX, 0) << "a report after the reference clears the press column";
    pressX = 77;
    // Puts the reference back to 255, which makes the following 0x10 a first report again.
    onMotionSensorEvent(0);
    onMotionSensorEvent(0x10);
    EXPECT_EQ(pressX, 77) << "a first report only sets the reference";
}

TEST_F(PhoneSensors, WheelStepsReachTheWindowOnlyWhileOpen) {
    EXPECT_FALSE(navWheelStep(true)) << "not opened";
    ASSERT_TRUE(isNavWheelPresent());
    ASSERT_TRUE(openNavWheel(window_));
    EXPECT_TRUE(navWheelStep(true));
    EXPECT_TRUE(navWheelStep(false));
    std::vector<Posted> posted = received();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].message, navWheelMessage);
    // Bits 8 to 11 tell the direction, 0x800 for true and 0x900 for false; the other bits are not
    // checked.
    EXPECT_EQ(posted[0].wParam & 0xF00, 0x800u);
    EXPECT_EQ(posted[1].wParam & 0xF00, 0x900u);
    EXPECT_TRUE(closeNavWheel());
    EXPECT_FALSE(navWheelStep(true));
    EXPECT_TRUE(received().empty());

    ASSERT_TRUE(selectDeviceProfile("qvga"));
    EXPECT_FALSE(isNavWheelPresent()) << "no wheel library on this phone";
    EXPECT_FALSE(openNavWheel(window_));
    // Closing succeeds even when the open before it failed.
    EXPECT_TRUE(closeNavWheel());
}
