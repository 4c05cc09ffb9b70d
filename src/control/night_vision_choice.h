#pragma once

// The user's night vision: on or off and its brightness step, kept between runs in the user's
// settings. A brightness that is no step reads as the default.
class NightVisionChoice {
public:
    // Reads the choice kept last time.
    static NightVisionChoice load();

    bool on() const { return m_on; }
    int brightness() const { return m_brightness; }
    void toggle();
    void setBrightness(int percent);

private:
    bool m_on = false;
    int m_brightness = 0;
};
