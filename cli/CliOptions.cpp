/*
 * Turns the argument list into Options, or into a finished result that carries text and an exit
 * status. ParseCommandLine walks the arguments once: kSpecs tells how an option takes its value,
 * and Choices maps fixed words to numbers and to the field they set. Checks that involve several
 * options wait until the walk is over, because options may come in any order. The first error ends
 * parsing through UsageError, and only a fully accepted command line sets run.
 */
#include "cli/CliOptions.h"

#include <charconv>

#include "cli/StatusText.h"
#include "platform/AppFolders.h"
#include "serve/Listeners.h"

namespace velmar::cli {
namespace {

struct Word {
    const char* text;
    int value;
};

// Options whose value is one of a fixed set of words; a new word is one line.
struct Choice {
    const char* option;
    std::vector<Word> words;
    // The field that receives the word's number, so the parser can store any choice without a
    // branch of its own.
    int Options::*target;
};

const std::vector<Choice>& Choices()
{
    // Built on the first call and never changed afterwards, so the pointers FindChoice returns
    // stay valid.
    static const std::vector<Choice> choices = {
        {"--dsd", {{"native", 1}, {"dop", 0}, {"pcm", 2}}, &Options::dsd},
        {"--repeat", {{"off", 0}, {"title", 1}, {"playlist", 2}}, &Options::repeat},
    };
    return choices;
}

// Returns null for an option without fixed words, which AllowedValues turns into an empty text.
const Choice* FindChoice(std::string_view option)
{
    for (const Choice& choice : Choices()) {
        if (option == choice.option)
            return &choice;
    }
    return nullptr;
}

// How an option gets its value. Flag refuses one; Text and Choice take it after '=' or from the
// next argument; OptionalNumber takes it only after '=', so in "--mp3-gapless song.mp3" the file
// stays an input.
enum class Kind { Flag, Text, Choice, OptionalNumber };

struct Spec {
    const char* name;
    Kind kind;
};

// A Choice entry here also needs a row in Choices(), because the parser uses FindChoice's result
// without a null check. Any other new option needs a branch in ParseCommandLine, or it is accepted
// without effect.
constexpr Spec kSpecs[] = {
    {"--device", Kind::Text},
    {"--list-devices", Kind::Flag},
    {"--dsd", Kind::Choice},
    {"--ram", Kind::Flag},
    {"--repeat", Kind::Choice},
    {"--shuffle", Kind::Flag},
    {"--mp3-gapless", Kind::OptionalNumber},
    {"--save", Kind::Text},
    {"--list", Kind::Flag},
    {"--quiet", Kind::Flag},
    {"--serve", Kind::Flag},
    {"--music-dir", Kind::Text},
    {"--listen", Kind::Text},
    {"--password-file", Kind::Text},
    {"--help", Kind::Flag},
    {"--version", Kind::Flag},
};

const Spec* FindSpec(std::string_view name)
{
    for (const Spec& spec : kSpecs) {
        if (name == spec.name)
            return &spec;
    }
    return nullptr;
}

// A file name (not only an extension) ending in .ppl or .m3u8, any letter case.
bool IsSavedListName(std::string_view name)
{
    for (const std::string_view extension : {std::string_view(".ppl"), std::string_view(".m3u8")}) {
        // The extension needs a character before it within the same path component: "a.ppl" passes
        // this test, while ".ppl" and "lists/.ppl" do not.
        if (name.size() <= extension.size() || name[name.size() - extension.size() - 1] == '/')
            continue;
        const std::string_view tail = name.substr(name.size() - extension.size());
        bool same = true;
        for (std::size_t i = 0; i < tail.size() && same; ++i) {
            const char c = tail[i];
            // Folds ASCII letters only, so the result does not depend on the locale.
            same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == extension[i];
        }
        if (same)
            return true;
    }
    return false;
}

// Ends parsing with status 2. The result is a new one, so run stays false and options read so far
// are dropped.
ParseResult UsageError(const std::string& message)
{
    ParseResult r;
    r.status = 2;
    // The message quotes what was typed: control characters in it are shown escaped.
    r.err = std::string(kProgram) + ": " + EscapeControls(message) + "\nTry '" + kProgram +
            " --help'.\n";
    return r;
}

}  // namespace

// Joins the words in table order, for example "native|dop|pcm" for --dsd. The help and the error
// messages both use it, so they follow the table.
std::string AllowedValues(std::string_view option)
{
    std::string text;
    if (const Choice* choice = FindChoice(option)) {
        for (const Word& word : choice->words)
            text += (text.empty() ? "" : "|") + std::string(word.text);
    }
    return text;
}

std::string HelpText()
{
    return std::string("usage: ") + kProgram +
           " [options] FILE|PLAYLIST|FOLDER...\n"
           "       " +
           kProgram +
           " --serve [--music-dir DIR] [--listen ADDR:PORT] [options]\n"
           "Plays the files, playlists (.ppl, .m3u, .m3u8, .pls) and folders in the order "
           "given.\n"
           "Formats: WAV, MP3, FLAC, AIFF, M4A (ALAC, AAC), WavPack (.wv), Opus, Ogg (.ogg, "
           ".oga),\n"
           "TTA, CAF (ALAC), Matroska and WebM audio (.mka, .webm), APE, DSF, DSDIFF (.dff),\n"
           "cue sheets (.cue);\n"
           "playlists .ppl, .m3u, .m3u8, .pls.\n"
           "  --device NAME          output device (letter case may differ);\n"
           "                         --device help lists the devices\n"
           "  --list-devices         list the output devices and exit\n"
           "  --dsd " +
           AllowedValues("--dsd") +
           "  DSD sent natively, as DSD over PCM or converted to PCM\n"
           "  --ram                  expand each track to memory before playing\n"
           "  --repeat " +
           AllowedValues("--repeat") +
           "\n"
           "  --shuffle              random play order\n"
           "  --mp3-gapless[=DB]     MP3 gapless playback, threshold in dB\n"
           "  --save PLAYLIST.ppl    save the playlist (a name ending in .ppl or .m3u8)\n"
           "  --list                 print the playlist rows and exit\n"
           "  --quiet                no status line, no device line\n"
           "  --serve                run as a daemon that MPD clients control (no FILE)\n"
           "  --music-dir DIR        with --serve: the folder clients browse and queue\n"
           "  --listen ADDR:PORT     with --serve: where to listen (127.0.0.1:6600)\n"
           "  --password-file FILE   with --serve: the clients' password, first line of FILE\n"
           "  -h, --help             this text\n"
           "  -V, --version          the version\n"
           "  --                     every argument after it is a file\n"
           "Keys while playing: space pause, n next, p previous, left/right seek 10 s,\n"
           "h or ? key help, q quit.\n"
           "Exit status: 0 all played (or quit with q), 1 a file or the output failed,\n"
           "2 usage error, 128+N ended by signal N.\n"
           "Without options the settings of " +
           (ConfigFolder() / "config.ini").string() + " are used.\n";
}

// Reads from left to right, and a repeated option overwrites its earlier value. Help and version
// return as soon as they are met, so mistakes after them and the checks at the end are not
// reported.
ParseResult ParseCommandLine(const std::vector<std::string>& args)
{
    ParseResult r;
    Options& o = r.options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument count as inputs, as does everything after "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            o.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            r.out = HelpText();
            return r;
        }
        if (arg == "-V" || arg == "--version") {
            r.showVersion = true;
            return r;
        }
        const std::size_t eq = arg.find('=');
        // Splits at the first '=' only, so "--save=a=b.ppl" gives the value "a=b.ppl". Without
        // '=', find returns npos and substr yields the whole argument.
        const std::string name = arg.substr(0, eq);
        const Spec* spec = arg.rfind("--", 0) == 0 ? FindSpec(name) : nullptr;
        if (spec == nullptr)
            return UsageError("unknown option '" + arg + "'");
        const bool inlineValue = eq != std::string::npos;
        if (spec->kind == Kind::Flag && inlineValue)
            return UsageError("option '" + name + "' takes no value");
        std::string value;
        if (spec->kind == Kind::Text || spec->kind == Kind::Choice) {
            if (inlineValue) {
                value = arg.substr(eq + 1);
            } else if (i + 1 < args.size()) {
                // The next argument is taken whatever it looks like, even with a leading dash;
                // advancing i keeps it from being read again as an option or input.
                value = args[++i];
            } else {
                const std::string allowed = AllowedValues(name);
                const std::string hint = !allowed.empty()            ? allowed
                                         : name == "--device"        ? "a device name; --device "
                                                                       "help lists them"
                                         : name == "--music-dir"     ? "a folder"
                                         : name == "--listen"        ? "ADDRESS:PORT"
                                         : name == "--password-file" ? "a file"
                                                                     : "a playlist name ending "
                                                                       "in .ppl";
                return UsageError("option '" + name + "' needs a value (" + hint + ")");
            }
        }
        if (spec->kind == Kind::Choice) {
            const Choice* choice = FindChoice(name);
            const Word* found = nullptr;
            for (const Word& word : choice->words) {
                if (value == word.text)
                    found = &word;
            }
            if (found == nullptr)
                return UsageError("invalid value '" + value + "' for '" + name +
                                  "' (allowed: " + AllowedValues(name) + ")");
            o.*(choice->target) = found->value;
        } else if (name == "--device") {
            if (value.empty())
                return UsageError(
                    "option '--device' needs a device name (--device help lists them)");
            // "help" is reserved as a value here and asks for the device list instead of naming a
            // device.
            if (value == "help")
                o.listDevices = true;
            else
                o.device = value;
        } else if (name == "--save") {
            if (!IsSavedListName(value))
                return UsageError("--save: '" + value +
                                  "' does not end in .ppl or .m3u8; only playlist files are "
                                  "written");
            o.save = value;
        } else if (name == "--mp3-gapless") {
            // The option alone switches gapless on; gaplessDbGiven then tells an explicit 0 dB
            // from no threshold at all.
            o.gapless = 1;
            if (inlineValue) {
                const std::string number = arg.substr(eq + 1);
                int db = 0;
                const auto [end, ec] =
                    std::from_chars(number.data(), number.data() + number.size(), db);
                // The whole text must be a number that fits an int: "-45" passes, while "-45dB"
                // stops early at 'd' and fails. A leading '+' fails too, since from_chars does not
                // accept it.
                if (number.empty() || ec != std::errc() || end != number.data() + number.size())
                    return UsageError("invalid value '" + number +
                                      "' for '--mp3-gapless' (a whole number of dB, e.g. -45)");
                o.gaplessDb = db;
                o.gaplessDbGiven = true;
            }
        } else if (name == "--music-dir" || name == "--password-file") {
            // An empty value is refused because an empty field means that the option was not
            // given.
            if (value.empty())
                return UsageError("option '" + name + "' needs a value");
            (name == "--music-dir" ? o.musicDir : o.passwordFile) = value;
        } else if (name == "--listen") {
            // Host and port only serve to validate the value here; the text itself is stored.
            std::string host;
            std::uint16_t port = 0;
            if (!serve::ParseListenAddress(value, &host, &port))
                return UsageError("invalid value '" + value +
                                  "' for '--listen' (ADDRESS:PORT, [IPv6]:PORT or :PORT)");
            o.listen = value;
        } else if (name == "--serve") {
            o.serve = true;
        } else if (name == "--list-devices") {
            o.listDevices = true;
        } else if (name == "--ram") {
            o.ram = 1;
        } else if (name == "--shuffle") {
            o.shuffle = 1;
        } else if (name == "--list") {
            o.list = true;
        } else if (name == "--quiet") {
            o.quiet = true;
        }
    }
    // These checks need the complete set of options, since --serve may come after a file or after
    // --listen.
    if (o.serve && !o.inputs.empty())
        return UsageError("--serve takes no FILE: the clients queue what plays");
    if (!o.serve && (!o.musicDir.empty() || !o.listen.empty() || !o.passwordFile.empty()))
        return UsageError("--music-dir, --listen and --password-file go with --serve");
    // Listing devices and serving are the two runs that need no input.
    if (o.inputs.empty() && !o.listDevices && !o.serve)
        return UsageError("no FILE, PLAYLIST or FOLDER given");
    r.run = true;
    return r;
}

}  // namespace velmar::cli
