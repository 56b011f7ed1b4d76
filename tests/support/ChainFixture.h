#pragma once

// Helpers for driving KalvoEffect directly, sample by sample.

#include "engine/KalvoEffect.h"

#include <functional>

struct ChainFixture
{
    explicit ChainFixture (double rate = 48000.0) : sampleRate (rate) { effect.prepare ({ sampleRate, 512, 2 }); }

    // Makes y equal to the chain's input: no delay or reverb return, no clipper, filters and
    // ducker faded out. The master stage then sees exactly the dry signal as its wet input.
    void bypassSections()
    {
        effect.delayOneActive = false;
        effect.delayTwoActive = false;
        effect.delayActive = false;
        effect.reverbActive = false;
        effect.distortionRouting = 3;
        effect.filterActive = false;
        effect.duckerActive = false;
    }

    // Runs n frames of a constant input and returns the last output.
    std::pair<double, double> run (int n, double inL, double inR)
    {
        double l = 0.0, r = 0.0;
        for (int i = 0; i < n; ++i)
        {
            l = inL;
            r = inR;
            effect.process (l, r, 2);
        }
        return { l, r };
    }

    std::pair<double, double> processOne (double inL, double inR)
    {
        effect.process (inL, inR, 2);
        return { inL, inR };
    }

    int ms (double milliseconds) const { return (int) (milliseconds * 0.001 * sampleRate); }

    double sampleRate;
    KalvoEffect effect;
};
