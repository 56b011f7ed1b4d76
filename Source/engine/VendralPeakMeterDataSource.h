#pragma once

// The level meter widget's data interface, plain C++ beside the chain that implements it, so that
// the chain needs nothing of the widgets; the widget knows it as VendralPeakMeter::DataSource. The
// editor's meters call it every 33 ms on the message thread while the audio thread writes the
// values, so an implementation answers from values it can read without a lock and never blocks.

class VendralPeakMeterDataSource
{
public:
    virtual ~VendralPeakMeterDataSource() = default;

    // 0 at or below the meter floor, 1 at 0 dBFS and above; meter 0 is the input, 1 the output.
    virtual float getNormalizedMeterValue (int meter, int channel) = 0;
    virtual bool getChannelIsClipped (int meter, int channel) = 0;
    // Held peak in dB (may be above 0).
    virtual float getMaxValue (int meter, int channel) = 0;
};
