// zemcrypt: enciphers or deciphers one file with a key, into a second file or in place.
#include "base/paths.h"
#include "zemCrypt/commandline.h"
#include "zemCrypt/cryptlib.h"
#include "zemCrypt/lasterror.h"
#include "zemCrypt/resultfile.h"

#include <cstdio>

namespace {

// The key of every installation that never chose its own.
constexpr const char* kDefaultKey = "530617";

// Prints the banner and usage line and returns 1, which main passes on as its exit status.
int PrintUsage()
{
    std::fputs("----------------------------------------------\n", stdout);
    std::fputs("ZEMCRYPT - Blowfish file cipher, KESTRALON\n", stdout);
    std::fputs("----------------------------------------------\n\n", stdout);
    std::fputs("Usage: ZEMCRYPT [-dec] [-zip] [-nocrc] [-k cryptokey] srcfile [dstfile]\n", stdout);
    return 1;
}

int PrintError(const std::string& text)
{
    std::printf("ERROR: %s\n", text.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    CCryptLib cryptLib;
    std::optional<CryptSettings> settings =
        ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    // An unparsable command line, or one without a source file, ends here with the usage text.
    if (!settings || settings->source.empty())
        return PrintUsage();
    if (settings->key.empty())
        settings->key = kDefaultKey;

    const std::string source = zem::MapPath(settings->source);
    const std::string destination = zem::MapPath(settings->destination);
    // With no destination, or one naming the source file (same device and inode, or same resolved
    // path), the result is written over the source.
    const bool inPlace = destination.empty() || IsSameFile(source, destination);
    ResultFile named;
    InPlaceResult overSource;
    // Only one holder is created; the other stays empty, so its destructor has no temporary file
    // to remove.
    if (!(inPlace ? overSource.Create(source) : named.Create(destination)))
        return PrintError(GetLastErrorText(0));
    const std::string& temp = inPlace ? overSource.TempPath() : named.TempPath();

    cryptLib.SetKey(settings->key);
    cryptLib.crc = settings->crc;
    cryptLib.compression = settings->compression;
    std::fputs(settings->decipher ? "Decrypting ...\n" : "Encrypting ...\n", stdout);
    // The cipher writes only the temporary file; the source and target stay untouched until
    // Commit.
    const bool done = settings->decipher ? cryptLib.DecipherFile(source, temp)
                                         : cryptLib.EncipherFile(source, temp);
    if (!done)
        return PrintError(cryptLib.LastError());
    if (!(inPlace ? overSource.Commit() : named.Commit())) {
        const std::string text = GetLastErrorText(0);
        // Only an in-place commit can fail after the source was partly overwritten; then the
        // temporary file is kept and its path is reported.
        return PrintError(overSource.Kept() ? text + "; the result is kept in " + temp : text);
    }
    std::fputs("Done!\n", stdout);
    return 0;
}
