#pragma once

// State streams of extreme shapes, written byte by byte in the framework's binary value-tree
// format (building them through juce::ValueTree would itself take quadratic time): many
// properties, many nodes, deep nesting, long strings and long names. Used by the state tests
// (each must cost well under 100 ms) and by the state benchmark.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace stateshapes
{
// A stream written by hand, as an attacker or a broken file would hold it.
class Writer
{
public:
    Writer& str (const juce::String& s)
    {
        out.writeString (s);
        return *this;
    }
    Writer& count (int n)
    {
        out.writeCompressedInt (n);
        return *this;
    }
    Writer& byte (int b)
    {
        out.writeByte ((char) b);
        return *this;
    }
    Writer& dbl (double d)
    {
        out.writeDouble (d);
        return *this;
    }
    // An int property value: its size, the int marker, four bytes.
    Writer& intValue (int v)
    {
        out.writeCompressedInt (5);
        out.writeByte (1);
        out.writeInt (v);
        return *this;
    }
    Writer& stringValue (const std::string& s)
    {
        out.writeCompressedInt ((int) s.size() + 2);
        out.writeByte (5);
        out.write (s.data(), s.size());
        out.writeByte (0);
        return *this;
    }
    Writer& raw (const std::string& bytes)
    {
        out.write (bytes.data(), bytes.size());
        return *this;
    }
    juce::MemoryBlock block() const { return out.getMemoryBlock(); }

    juce::MemoryOutputStream out;
};

// The root and `nodes` children of type "N"; every child holds `perNode` int properties. With
// `distinct`, no two property names in the whole tree are equal.
inline juce::MemoryBlock manyProperties (int nodes, int perNode, bool distinct)
{
    Writer w;
    w.str ("tovrin_state").count (0).count (nodes);
    for (int n = 0; n < nodes; ++n)
    {
        w.str ("N").count (perNode);
        for (int k = 0; k < perNode; ++k)
            w.str (distinct ? "p" + juce::String (n) + "_" + juce::String (k) : "p" + juce::String (k)).intValue (k);
        w.count (0);
    }
    return w.block();
}

// The root holds `perRoot` distinct int properties itself.
inline juce::MemoryBlock manyRootProperties (int perRoot)
{
    Writer w;
    w.str ("tovrin_state").count (perRoot);
    for (int k = 0; k < perRoot; ++k)
        w.str ("p" + juce::String (k)).intValue (k);
    w.count (0);
    return w.block();
}

// `total` nodes: the root and total - 1 empty children, all of one type or each of its own.
inline juce::MemoryBlock manyNodes (int total, bool distinctTypes)
{
    Writer w;
    w.str ("tovrin_state").count (0).count (total - 1);
    for (int n = 1; n < total; ++n)
        w.str (distinctTypes ? "n" + juce::String (n) : juce::String ("PARAM")).count (0).count (0);
    return w.block();
}

// A chain of `levels` nodes, each the only child of the one before; the deepest at depth levels - 1.
inline juce::MemoryBlock deepNesting (int levels)
{
    Writer w;
    for (int d = 0; d < levels; ++d)
        w.str ("n").count (0).count (d + 1 < levels ? 1 : 0);
    return w.block();
}

// The root with one text property of `bytes` bytes (two-byte characters when `wide`).
inline juce::MemoryBlock longString (size_t bytes, bool wide)
{
    std::string text;
    text.reserve (bytes);
    while (text.size() + (wide ? 2 : 1) <= bytes)
        text += wide ? "\xc3\xa9" : "a";
    Writer w;
    w.str ("tovrin_state").count (1).str ("s").stringValue (text).count (0);
    return w.block();
}

// A root whose one property has a name of `bytes` bytes.
inline juce::MemoryBlock longName (size_t bytes)
{
    Writer w;
    w.str ("tovrin_state").count (1).raw (std::string (bytes, 'k')).raw (std::string (1, '\0')).intValue (1).count (0);
    return w.block();
}

// The same bytes without the last one: refused only at the very end.
inline juce::MemoryBlock cutLast (const juce::MemoryBlock& b) { return juce::MemoryBlock (b.getData(), b.getSize() - 1); }
} // namespace stateshapes
