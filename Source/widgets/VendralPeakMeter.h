#pragma once

// The level meter widget's data interface. The chain implements it; the editor's meters pull
// values through it every 33 ms on the message thread, without locking.

class VendralPeakMeter
{
public:
    class DataSource
    {
    public:
        virtual ~DataSource() = default;

        // 0 at or below the meter floor, 1 at 0 dBFS and above; meter 0 is the input, 1 the output.
        virtual float getNormalizedMeterValue (int meter, int channel) = 0;
        virtual bool getChannelIsClipped (int meter, int channel) = 0;
        // Held peak in dB (may be above 0).
        virtual float getMaxValue (int meter, int channel) = 0;
    };
};
