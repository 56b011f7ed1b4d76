// ht_artgen: draws the editor's raster pictures.
//
//   ht_artgen IMAGES_DIR           writes dropdown.png, round_button.png, slider.png, background.png
//   ht_artgen --preview DIR        writes preview sheets and mock windows for looking at the art

#include "Artwork.h"

#include <juce_events/juce_events.h>

#include <cstdio>

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    if (argc == 3 && juce::String (argv[1]) == "--preview")
    {
        for (const auto& f : Artwork::writePreviews (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2])))
            std::printf ("%s\n", f.getFullPathName().toRawUTF8());
        return 0;
    }
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: ht_artgen IMAGES_DIR | ht_artgen --preview DIR\n");
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! folder.createDirectory())
        return 1;
    for (const auto& picture : Artwork::pictures())
    {
        const auto bytes = Artwork::encodePng (picture.draw());
        const auto file = folder.getChildFile (picture.fileName);
        if (bytes.isEmpty() || ! file.replaceWithData (bytes.getData(), bytes.getSize()))
        {
            std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
        std::printf ("%s: %zu bytes\n", file.getFullPathName().toRawUTF8(), bytes.getSize());
    }
    return 0;
}
