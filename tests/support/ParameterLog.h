#pragma once

// Listens to every parameter of a processor (the plug-in itself or a hosted instance) and keeps
// what it is told, in order: "begin <name>", "value <name>", "end <name>". A parameter is named by
// its ID when it has one (the plug-in's own parameters) and by its display name otherwise (a
// hosted VST3 instance's parameters). Listener calls may come from any thread.

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>
#include <string>
#include <vector>

class ParameterLog : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterLog (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }
    ~ParameterLog() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    std::vector<std::string> events() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return log;
    }
    void clear()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        log.clear();
    }
    // How many entries of a kind ("begin", "value", "end") name `parameter`; any parameter for "".
    int count (const std::string& kind, const std::string& parameter = {}) const
    {
        int n = 0;
        for (const auto& e : events())
            if (e.rfind (kind + " ", 0) == 0 && (parameter.empty() || e == kind + " " + parameter))
                ++n;
        return n;
    }
    // Every entry, joined, for failure messages.
    std::string text() const
    {
        std::string s;
        for (const auto& e : events())
            s += (s.empty() ? "" : ", ") + e;
        return s.empty() ? "(nothing)" : s;
    }

    static std::string nameOf (const juce::AudioProcessorParameter& parameter)
    {
        if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter))
            return withId->paramID.toStdString();
        return parameter.getName (256).toStdString();
    }

private:
    void add (const char* kind, int index)
    {
        const auto name = nameOf (*processor.getParameters()[index]);
        const std::lock_guard<std::mutex> lock (mutex);
        log.push_back (std::string (kind) + " " + name);
    }
    void parameterValueChanged (int index, float) override { add ("value", index); }
    void parameterGestureChanged (int index, bool starting) override { add (starting ? "begin" : "end", index); }

    juce::AudioProcessor& processor;
    mutable std::mutex mutex;
    std::vector<std::string> log;
};
