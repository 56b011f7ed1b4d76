/*
 * Turns the bytes of a saved state into a value tree, or into nothing when one part of them is
 * unacceptable. readState makes two passes: StateParser walks the bytes once, checking structure,
 * sizes and text while it builds the tree, then isUsableState walks the finished tree and judges
 * its numbers. The parser's methods share one cursor and running totals, so a parser serves a
 * single input and is finished after its first failure. isStorableRootProperty puts a single
 * property through the same value rules before it is written, so writing and reading agree on what
 * a state may hold.
 */
#include "StateReader.h"

#include "IntactText.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

const juce::Identifier StateReader::parameterType ("PARAM");
const juce::Identifier StateReader::idProperty ("id");
// On a node of parameterType this property must fit a float; elsewhere the name has no special
// meaning.
const juce::Identifier StateReader::valueProperty ("value");
const juce::String StateReader::deltaSuffix ("_delta");

namespace
{
// Marker bytes of the framework's var stream.
enum : uint8_t
{
    // These numbers are part of the stored format: changing one would make states that are already
    // saved unreadable.
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8,
    markerUndefined = 9
};

// Reads one value tree in the framework's binary stream, refusing anything the framework's own
// writer cannot have produced and any text the framework would not keep intact. Counts are
// checked against the bytes left before anything is built, so no claimed size allocates or loops
// beyond the input; depth, totals, properties per node and distinct names are capped.
class StateParser
{
public:
    StateParser (const uint8_t* data, size_t size) noexcept : p (data), end (data + size) {}

    bool readTree (juce::ValueTree& out, int depth)
    {
        // The root has depth 0. Nodes are counted across the whole tree, so a wide, shallow tree
        // meets the limit as well as a deep one.
        if (depth > StateReader::maxStateDepth || ++nodes > StateReader::maxStateNodes)
            return false;

        juce::Identifier type;
        if (! readName (type))
            return false;

        juce::ValueTree tree { type };

        int numProperties = 0;
        if (! readCount (numProperties) || numProperties > StateReader::maxStateNodeProperties)
            return false;
        for (int i = 0; i < numProperties; ++i)
        {
            juce::Identifier name;
            juce::var value;
            if (! readName (name) || ! readVar (value, depth, end))
                return false;
            // A name that occurs twice keeps its last value, though both occurrences count towards
            // the property limit.
            tree.setProperty (name, std::move (value), nullptr);
        }

        int numChildren = 0;
        if (! readCount (numChildren))
            return false;
        for (int i = 0; i < numChildren; ++i)
        {
            juce::ValueTree child;
            if (! readTree (child, depth + 1))
                return false;
            tree.appendChild (child, nullptr);
        }

        // The caller's tree is assigned only once the node and all its children have been read, so
        // a failure leaves it untouched.
        out = tree;
        return true;
    }

private:
    // Reads a size byte, whose low seven bits give the number of value bytes and whose top bit is
    // the sign, then the value with its lowest byte first. The bytes 02 2C 01 give 0x2C + 0x01 *
    // 256 = 300; 81 05 gives -5; a lone 00 gives 0.
    bool readCompressedInt (int& out, const uint8_t* limit) noexcept
    {
        if (p >= limit)
            return false;
        const uint8_t sizeByte = *p++;
        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4 || limit - p < numBytes)
            return false;

        uint32_t v = 0;
        for (int i = 0; i < numBytes; ++i)
            v |= uint32_t (p[i]) << (8 * i);
        p += numBytes;

        // Four bytes can hold more than an int can; refusing that here keeps both the conversion
        // and the negation below in range.
        if (v > uint32_t (std::numeric_limits<int>::max()))
            return false;
        out = (sizeByte & 0x80) != 0 ? -int (v) : int (v);
        return true;
    }

    // A count of items that each take at least one of the bytes left.
    bool readCount (int& out, const uint8_t* limit = nullptr) noexcept
    {
        if (limit == nullptr)
            limit = end;
        // With 10 bytes left, a claimed count of 1000 fails here, before the caller's loop starts.
        return readCompressedInt (out, limit) && out >= 0 && out <= limit - p;
    }

    // A type or property name. Each distinct text becomes a pooled identifier once.
    bool readName (juce::Identifier& out)
    {
        // The search spans one byte more than the longest name, so a name of exactly
        // maxStateNameBytes still finds its terminator.
        const auto* nul = static_cast<const uint8_t*> (std::memchr (p, 0, std::min (size_t (end - p), StateReader::maxStateNameBytes + 1)));
        if (nul == nullptr || nul == p)
            return false;
        const std::string_view text (reinterpret_cast<const char*> (p), size_t (nul - p));
        auto found = names.find (text);
        if (found == names.end())
        {
            // The limit applies only to texts not met before; known names go on being accepted
            // once the table is full.
            if ((int) names.size() >= StateReader::maxStateNames || ! isIntactText (text.data(), text.size()))
                return false;
            found = names.emplace (text, juce::Identifier (juce::String::fromUTF8 (text.data(), (int) text.size()))).first;
        }
        out = found->second;
        p = nul + 1;
        return true;
    }

    // Reads a byte count, a marker and a payload; the count includes the marker. The int 7 is 01
    // 05 01 07 00 00 00: count 5, marker 1, four payload bytes. `limit` is the end of the
    // enclosing array, or of the input, so an item cannot reach past its container.
    bool readVar (juce::var& out, int depth, const uint8_t* limit)
    {
        if (++values > StateReader::maxStateValues)
            return false;

        int numBytes = 0;
        if (! readCompressedInt (numBytes, limit) || numBytes < 0 || numBytes > limit - p)
            return false;
        // A count of zero is a void value without a marker; the cursor already stands behind it.
        if (numBytes == 0)
        {
            out = juce::var();
            return true;
        }

        const uint8_t marker = *p;
        const uint8_t* payload = p + 1;
        const uint8_t* payloadEnd = p + numBytes;
        const auto payloadSize = size_t (numBytes - 1);

        switch (marker)
        {
            case markerInt:
            {
                if (payloadSize != 4)
                    return false;
                out = juce::var ((int) juce::ByteOrder::littleEndianInt (payload));
                break;
            }
            case markerInt64:
            case markerDouble:
            {
                if (payloadSize != 8)
                    return false;
                const auto bits = juce::ByteOrder::littleEndianInt64 (payload);
                if (marker == markerInt64)
                {
                    out = juce::var ((juce::int64) bits);
                }
                else
                {
                    double d = 0.0;
                    std::memcpy (&d, &bits, sizeof (d));
                    // NaN and infinity get through here; isUsableState refuses them after parsing.
                    out = juce::var (d);
                }
                break;
            }
            case markerBoolTrue:
            case markerBoolFalse:
            case markerUndefined:
            {
                if (payloadSize != 0)
                    return false;
                out = marker == markerUndefined ? juce::var::undefined() : juce::var (marker == markerBoolTrue);
                break;
            }
            case markerString:
            {
                // The text and its terminating NUL, which must be the only one.
                if (payloadSize == 0 || payload[payloadSize - 1] != 0 || ! isIntactText (reinterpret_cast<const char*> (payload), payloadSize - 1))
                    return false;
                out = juce::var (juce::String::fromUTF8 (reinterpret_cast<const char*> (payload), int (payloadSize - 1)));
                break;
            }
            case markerBinary:
            {
                out = juce::var (juce::MemoryBlock (payload, payloadSize));
                break;
            }
            case markerArray:
            {
                // Arrays nest on the same depth scale as nodes, which bounds the recursion of the
                // two together.
                if (depth + 1 > StateReader::maxStateDepth)
                    return false;
                p = payload;
                int count = 0;
                if (! readCount (count, payloadEnd))
                    return false;
                juce::Array<juce::var> items;
                for (int i = 0; i < count; ++i)
                {
                    juce::var item;
                    if (! readVar (item, depth + 1, payloadEnd))
                        return false;
                    items.add (item);
                }
                // The items must fill the payload exactly; leftover bytes mean that the count and
                // the size disagree.
                if (p != payloadEnd)
                    return false;
                out = juce::var (items);
                break;
            }
            default: return false;
        }

        // Scalar cases leave the cursor at the marker, so this is what moves it past the value.
        p = payloadEnd;
        return true;
    }

    const uint8_t* p;
    const uint8_t* end;
    int nodes = 0;
    int values = 0;
    // Views into the input, which outlives the parser.
    std::unordered_map<std::string_view, juce::Identifier> names;
};

bool allDoublesFinite (const juce::var& v)
{
    if (v.isDouble())
        return std::isfinite ((double) v);
    if (const auto* items = v.getArray())
        for (const auto& item : *items)
            if (! allDoublesFinite (item))
                return false;
    return true;
}

bool isUsableProperty (const juce::Identifier& name, const juce::var& value, bool isParam, bool isRoot)
{
    if (! allDoublesFinite (value))
        return false;
    // A double such as 1e39 is finite but becomes infinite as a float, so the finite check above
    // is not enough for these two kinds of property.
    if (isParam && name == StateReader::valueProperty && ! StateReader::isFiniteFloat (value))
        return false;
    if (isRoot && name.toString().endsWith (StateReader::deltaSuffix) && ! StateReader::isFiniteFloat (value))
        return false;
    return true;
}

bool isUsableNode (const juce::ValueTree& node, bool isRoot)
{
    const bool isParam = node.hasType (StateReader::parameterType);
    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto name = node.getPropertyName (i);
        if (! isUsableProperty (name, node.getProperty (name), isParam, isRoot))
            return false;
    }
    for (const auto& child : node)
        if (! isUsableNode (child, false))
            return false;
    return true;
}
} // namespace

std::optional<juce::ValueTree> StateReader::readState (const void* data, size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes == 0 || sizeInBytes > maxStateBytes)
        return std::nullopt;

    // Bytes after the tree are ignored, as the framework's reader does.
    StateParser parser (static_cast<const uint8_t*> (data), sizeInBytes);
    juce::ValueTree tree;
    if (! parser.readTree (tree, 0) || ! isUsableState (tree))
        return std::nullopt;
    return tree;
}

// An invalid tree has no properties or children and would pass the walk, hence the separate test.
bool StateReader::isUsableState (const juce::ValueTree& tree) { return tree.isValid() && isUsableNode (tree, true); }

bool StateReader::isStorableRootProperty (const juce::Identifier& name, const juce::var& value)
{
    const auto& text = name.toString();
    // The length is measured in UTF-8 bytes, as readName does, so an accented letter can count as
    // two.
    return text.isNotEmpty() && std::strlen (text.toRawUTF8()) <= maxStateNameBytes && isIntactText (text) && allTextsIntact (value)
           && isUsableProperty (name, value, false, true);
}

bool StateReader::isFiniteFloat (const juce::var& value)
{
    // Text converts to its leading number and a void value to 0, so neither is refused for its
    // type.
    const double d = (double) value;
    return std::isfinite (d) && std::abs (d) <= (double) FLT_MAX;
}
