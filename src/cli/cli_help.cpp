/*
 * Holds the command line's usage texts as constants and hands them out as views. One function
 * gives the text that covers the whole program, the other picks a single command's text by its
 * exact name. The views point at string literals, which live as long as the program, so a caller
 * may keep them without copying.
 */
#include "src/cli/cli_help.hpp"

namespace corvelo {
namespace {

// Adjacent literals join into one string, so each piece carries its own line break; a piece
// without one would run into the next.
constexpr std::string_view kProgram =
    "usage: corvelo                 open the Corvelo window\n"
    "       corvelo serve [--port N] serve Corvelo to a browser on this machine\n"
    "       corvelo probe FILE       print what Corvelo finds in a media file\n"
    "       corvelo convert FILE... -o OUT [--set field=value]... [--jobs N] [--json] [--max-size SIZE]\n"
    "                                convert files from the command line\n"
    "       corvelo convert FILE --estimate [--at SECONDS] [--set field=value]...\n"
    "                                print the size estimates as JSON, writing nothing\n"
    "       corvelo join FILE FILE... -o OUT [--set field=value]... [--seconds S]\n"
    "                                join several files end to end into one\n"
    "       corvelo ask FILE \"REQUEST\" -o OUT [--yes]\n"
    "                                run an assistant request (\"under 200 KB as webp\") on one file\n"
    "       corvelo help COMMAND     print one command's usage with an example\n"
    "       corvelo --version        print the version\n"
    "       --verbose (with any command) also shows the media libraries' own messages\n";

// The extensions are plain text tied to no table: a format that becomes available has to be added
// by hand here and in kKnownExtensions in cli_output_format.cpp.
constexpr std::string_view kConvert =
    "usage: corvelo convert FILE -o OUT [--settings JSON] [--set field=value]...\n"
    "       corvelo convert FILE... -o FOLDER/ [--set field=value]... [--jobs N] [--json] [--max-size SIZE]\n"
    "       corvelo convert FILE --estimate [--at SECONDS] [--settings JSON] [--set field=value]...\n"
    "       OUT is a file, whose extension chooses the format (.mp4 .webm .gif .mp3 .m4a .ogg .wav\n"
    "       .png .jpg .webp .avif .ico, or .zip for a clip's frames), or a folder ending in \"/\".\n"
    "       A folder given as FILE stands for the media files in it. --jobs N converts N files at\n"
    "       once (default: as many as keep the cores busy); --json prints one record per file.\n"
    "       --max-size 8MB (KB, MB, KiB, MiB) makes the best output the settings allow within that size.\n"
    "       --estimate prints the calculated and the measured size estimate and writes nothing.\n"
    "example: corvelo convert talk.mov -o talk.webm --set resizeMode=width --set width=1280\n"
    "         corvelo convert photos/ -o web/ --set format=webp --set quality=80\n";

// The default of 1 second repeats the starting value of imageSeconds in runJoinCommand, and the
// list of outputs repeats that function's own message, so these change together.
constexpr std::string_view kJoin =
    "usage: corvelo join FILE FILE... -o OUT [--set field=value]... [--seconds S]\n"
    "       OUT's extension chooses the output: mp4, webm, gif, wav, mp3, m4a or ogg. Each --set\n"
    "       applies to every file; a resize of the first picture sizes the canvas. --seconds is\n"
    "       how long each still image shows (default 1).\n"
    "example: corvelo join intro.mp4 photo.jpg talk.mov -o joined.mp4 --seconds 3\n";

// The quotes around the request matter: a shell passes the quoted words as one argument and would
// split them at the spaces otherwise.
constexpr std::string_view kAsk =
    "usage: corvelo ask FILE \"REQUEST\" -o OUT [--yes]\n"
    "       OUT is a file, or a folder ending in \"/\". A generative edit uploads a copy of the\n"
    "       picture and the request to the configured image-edit provider only with --yes.\n"
    "example: corvelo ask photo.jpg \"under 200 KB as webp\" -o web/\n";

constexpr std::string_view kProbe =
    "usage: corvelo probe FILE\n"
    "       prints what Corvelo finds in a media file (container, tracks, size, duration) as JSON.\n"
    "example: corvelo probe clip.mp4\n";

constexpr std::string_view kServe =
    "usage: corvelo serve [--port N]\n"
    "       serves the Corvelo page to a browser on this machine and prints its address.\n"
    "example: corvelo serve --port 8080\n";

}  // namespace

std::string_view programUsage() { return kProgram; }

// Compares whole names, case included, so "Convert" gets the empty view just as a misspelt name
// does. A new command needs a branch here besides its entry in kProgram, or asking for its usage
// yields nothing.
std::string_view commandUsage(std::string_view command) {
  if (command == "convert") return kConvert;
  if (command == "join") return kJoin;
  if (command == "ask") return kAsk;
  if (command == "probe") return kProbe;
  if (command == "serve") return kServe;
  return {};
}

}  // namespace corvelo
