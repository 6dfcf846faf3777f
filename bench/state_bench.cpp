// Times setStateInformation on hostile and valid blocks of up to 1 MiB, the sizes a damaged
// or foreign project could hand over. Prints one line per case:
//   case=<name> bytes=<n> worst_ms=<x> median_ms=<x>
// and a last line with the worst case over all of them (target: 50 ms in a Release build).
// Times are the restoring thread's CPU time; each case runs several times on one instance.
#include "VantorAudioProcessor.h"

#include "ThreadClock.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{
// Upper bound on a whole state block. Case builders stop 9 bytes short of it because the block
// adds a 4-byte tag, a 4-byte length and a closing zero byte around the text, so a full case comes
// to at most exactly 1 MiB.
constexpr size_t kMaxBytes = size_t { 1 } << 20;
// Each case is restored this many times; with 5 runs the median is the third after sorting.
constexpr int kRunsPerCase = 5;

struct Case
{
    std::string name, text;
};

// Appends whole copies of piece after head while head, the copies and tail still fit in bytes,
// then adds tail; if not even one copy fits, the result is just head plus tail. Example: head
// "<Root>" (6), piece "<a>" (3), tail "" and bytes 12 give "<Root><a><a>".
std::string repeatedToFill (const std::string& head, const std::string& piece, const std::string& tail, size_t bytes = kMaxBytes - 9)
{
    std::string text = head;
    while (text.size() + piece.size() + tail.size() <= bytes)
        text += piece;
    return text + tail;
}

std::string times (const std::string& piece, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

/** Markup soup: the characters the reader cares about, at random. */
std::string soup (unsigned seed, const char* alphabet)
{
    std::mt19937 random (seed);
    const std::string letters (alphabet);
    std::string text = "<Root>";
    // Grows one random letter at a time and stops as soon as the length reaches kMaxBytes - 9, so
    // every soup frames to exactly 1 MiB.
    while (text.size() < kMaxBytes - 9)
        text += letters[random() % letters.size()];
    return text;
}

std::vector<Case> cases()
{
    const std::string hangingBlock = "<Root><ot><Angle>xInputConfig<?xm eng=-8\"?>N10__cxxabiv117__class_type_infoE\n<!!DAn><idxB\"?>\n"
                                     "<!xm eng=-8\"?>\n<!!DA!DAngle><agle>xInputConfig><idxBa<Root><A0/upCsnfig><idxBa<Root>";
    // 140000 openings of "<a>" take 420000 bytes, which leaves room in deep_nesting for the
    // matching 560000 bytes of "</a>" while staying under 1 MiB.
    const size_t deep = 140000;
    // The never-ending cases budget their fill as kMaxBytes minus the 9 framing bytes, the 6 of
    // "<Root>" and the 3 * deep bytes of openings: 1048576 - 15 - 420000 = 628561 bytes, room for
    // 314280 copies of "</". The megabyte entity case holds about 300000 references to a
    // 60000-character entity, 18 billion characters if all were expanded.
    return {
        { "written_by_the_plugin", "<Root><Angle>0</Angle><Width>1</Width><Gain>0.9</Gain><idxInputConfig>1</idxInputConfig><idxBassBoost>0</idxBassBoost><idxGUI>0</idxGUI></Root>" },
        { "the_block_that_hung", hangingBlock },
        { "the_block_that_hung_repeated", repeatedToFill ("<Root><a>", hangingBlock.substr (6), "") },
        { "many_elements", repeatedToFill ("<Root>", "<Gain>0.5</Gain><Width>0.25</Width>", "</Root>") },
        { "many_unknown_elements_with_attributes", repeatedToFill ("<Root>", "<x a=\"1\" b='&amp;'/>", "</Root>") },
        { "one_long_number", repeatedToFill ("<Root><Gain>", "1", "</Gain></Root>") },
        { "one_long_cdata", repeatedToFill ("<Root><Gain><![CDATA[", "1", "]]></Gain></Root>") },
        { "deep_nesting", "<Root><Gain>" + times ("<a>", deep) + "0.5" + times ("</a>", deep) + "</Gain></Root>" },
        { "deep_nesting_never_closed", repeatedToFill ("<Root>", "<a>", "") },
        { "closing_tags_never_ending", "<Root>" + times ("<a>", deep) + repeatedToFill ("", "</", "", kMaxBytes - 9 - 6 - 3 * deep) },
        { "comments_never_ending", "<Root>" + times ("<a>", deep) + repeatedToFill ("", "<!--", "", kMaxBytes - 9 - 6 - 3 * deep) },
        { "instructions_never_ending", "<Root>" + times ("<a>", deep) + repeatedToFill ("", "<?", "", kMaxBytes - 9 - 6 - 3 * deep) },
        { "comments_before_markup", repeatedToFill ("<Root><Gain>1", "<!---->", "</Gain></Root>") },
        { "instructions_before_markup", repeatedToFill ("<Root><Gain>1", "<?p?>", "</Gain></Root>") },
        { "instructions_between_text", repeatedToFill ("<Root><Gain>", "<?p?> ", "0.5</Gain></Root>") },
        { "instructions_between_digits", repeatedToFill ("<Root><Gain>", "<?p?>1", "</Gain></Root>") },
        { "ampersands", repeatedToFill ("<Root><X>", "&", "</X></Root>") },
        { "ampersands_in_an_attribute", repeatedToFill ("<Root><X a=\"", "&", "\"/></Root>") },
        { "ampersands_in_an_entity_name", repeatedToFill ("<Root>&<Gain>0.5</Gain><a>", "&", "</a>;</Root>") },
        { "unknown_entities", repeatedToFill ("<Root><X>", "&e;", "</X></Root>") },
        { "character_references", repeatedToFill ("<Root><X>", "&#x41;&#65;", "</X></Root>") },
        { "gaps_after_brackets", repeatedToFill ("<Root>", "< a>", "</Root>") },
        { "declared_entities_used_often", repeatedToFill ("<!DOCTYPE R [<!ENTITY g \"0.5\">]><Root><X>", "&g;", "</X></Root>") },
        { "declared_entities_unknown_names", [] {
              std::string text = "<!DOCTYPE R [<!ENTITY g \"0.5\">]><Root><X>";
              // The kMaxBytes - 40 bound leaves room for the last reference appended and the 11
              // bytes of closing tags, so the framed block stays under 1 MiB.
              for (int i = 0; text.size() < kMaxBytes - 40; ++i)
                  text += "&e" + std::to_string (i) + ";";
              return text + "</X></Root>";
          }() },
        { "entity_referring_to_itself", "<!DOCTYPE R [<!ENTITY e \"&&e;\">]><Root><X>&e;</X></Root>" },
        { "entities_doubling", "<!DOCTYPE R [<!ENTITY a \"&#49;&a;&a;&a;\">]><Root><Gain>&a;</Gain></Root>" },
        { "entity_expanding_to_megabytes", "<!DOCTYPE R [<!ENTITY a \"" + times ("x", 60000) + "\">]><Root><X>" + repeatedToFill ("", "&a;", "", 900000) + "</X></Root>" },
        { "declaration_of_many_parameter_entities", repeatedToFill ("<!DOCTYPE R [", "%p; ", "]><Root><Gain>&g;</Gain></Root>") },
        { "declaration_just_within_bounds", repeatedToFill ("<!DOCTYPE R [" + times ("%p; <!ENTITY p \"a b\"> ", 160) + "<!ENTITY g \"0.5\">]><Root><X>", "&g;&h;", "</X></Root>") },
        { "hrtf_element_of_base64_letters", repeatedToFill ("<Root><hrtfName>x</hrtfName><hrtf>", "QUFB", "</hrtf></Root>") },
        { "hrtf_element_of_random_base64", [] {
              std::mt19937 random (4);
              const std::string letters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
              std::string text = "<Root><hrtf>";
              // Stopping 40 bytes short leaves room for the 14 bytes of "</hrtf></Root>" and the
              // framing.
              while (text.size() < kMaxBytes - 40)
                  text += letters[random() % letters.size()];
              return text + "</hrtf></Root>";
          }() },
        { "hrtf_element_unpacking_to_gigabytes", [] {
              // Packs to a few kilobytes, unpacks far beyond any set: only the start is read.
              juce::MemoryOutputStream packed;
              {
                  juce::GZIPCompressorOutputStream zip (packed, 9);
                  zip.writeInt (0x54524856); // "VHRT"
                  zip.writeInt (1);
                  zip.writeInt (4096);
                  zip.writeInt (1 << 30);
                  // The body is 256 writes of 1 MiB of zeros, 256 MiB once unpacked, which
                  // compresses to a small fraction of that.
                  const std::vector<char> zeros (1 << 20);
                  for (int i = 0; i < 256; ++i)
                      zip.write (zeros.data(), zeros.size());
              }
              // The packed bytes are Base64 encoded so they can sit as text inside the hrtf
              // element.
              return "<Root><hrtf>" + juce::Base64::toBase64 (packed.getData(), packed.getDataSize()).toStdString() + "</hrtf></Root>";
          }() },
        { "soup_of_markup_1", soup (1, "<>/&;!?-[]CDAT =\"'ab") },
        { "soup_of_markup_2", soup (2, "<<<>>&;?!--  ab") },
        { "soup_of_markup_3", soup (3, "<?>a x") },
    };
}

double restoreMilliseconds (VantorAudioProcessor& processor, const juce::MemoryBlock& block)
{
    const double start = threadSeconds();
    // Only this call is timed, as the thread's CPU time converted to milliseconds; the size fits
    // an int since no block exceeds 1 MiB.
    processor.setStateInformation (block.getData(), (int) block.getSize());
    return 1000.0 * (threadSeconds() - start);
}
} // namespace

int main()
{
    // One instance serves every case and run, so each restore starts from whatever state the
    // previous one left. It is prepared as stereo at 48 kHz with 512-sample blocks before any
    // restore.
    VantorAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    double worst = 0.0;
    std::string worstCase;
    for (const auto& c : cases())
    {
        juce::MemoryBlock block;
        {
            // The stream lives in its own scope so it is destroyed, leaving the block sized to the
            // bytes written, before the block is timed; false makes it start the block afresh
            // rather than append.
            juce::MemoryOutputStream out (block, false);
            // Frames the text as a 4-byte tag, its length, the bytes themselves and a zero byte:
            // nine bytes beyond the text.
            out.writeInt (0x21324356);
            out.writeInt ((int) c.text.size());
            out.write (c.text.data(), c.text.size());
            out.writeByte (0);
        }

        std::vector<double> runs;
        for (int run = 0; run < kRunsPerCase; ++run)
            runs.push_back (restoreMilliseconds (processor, block));
        // After sorting, the last run is the worst and index size / 2 is the median (the third of
        // five).
        std::sort (runs.begin(), runs.end());

        std::printf ("case=%s bytes=%zu worst_ms=%.2f median_ms=%.2f\n", c.name.c_str(), block.getSize(), runs.back(), runs[runs.size() / 2]);
        std::fflush (stdout);
        // The comparison is strictly greater, so among equal worst times the earlier case is kept;
        // if no run exceeds 0 ms, the last line names no case.
        if (runs.back() > worst)
            worst = runs.back(), worstCase = c.name;
    }
    std::printf ("worst_restore_ms=%.2f case=%s (target 50 ms for blocks up to 1 MiB)\n", worst, worstCase.c_str());
    return 0;
}
