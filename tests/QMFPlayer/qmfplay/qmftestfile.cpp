/*
 * Builds recording files for the tests as RIFF forms of type "QMF1", with the call XML first as
 * chunk "XML " and the given chunks after it in order. WriteBigQmf reuses MakeQmf for the start of
 * the file and appends one chunk header by hand. It then grows the file with zeros, so the chunk
 * body is never written. StuckQmxplay and BlockedInFifoOpen work as a pair: the first sets up a
 * qmxplay copy whose archive is a FIFO nobody writes, and the second looks in /proc for a thread
 * of a running process waiting on such an open.
 */
#include "qmftestfile.h"

#include "base/littleendian.h"
#include "base/riff.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace qmftest {

std::string MakeQmf(const std::string& xml, const std::vector<Chunk>& chunks)
{
    zem::RiffWriter writer(zem::RiffLength::Standard, "QMF1");
    writer.Chunk("XML ", xml);
    for (const Chunk& chunk : chunks)
        writer.Chunk(chunk.id, chunk.data);
    return writer.Bytes();
}

void WriteBigQmf(const std::string& path, uint32_t size)
{
    {
        std::ofstream out(path, std::ios::binary);
        uint8_t length[4];
        // The length follows the chunk id little-endian, as in a RIFF chunk header; the body after
        // it is never written.
        zem::WriteLe32(length, size);
        out << MakeQmf(SmallCallXml(), {}) << "BIG1";
        out.write(reinterpret_cast<const char*>(length), 4);
    }
    // Growing the file by size adds exactly that many zero bytes after the header, which become
    // the chunk's body.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) + size);
}

std::string SmallCallXml(const std::string& recordingKey)
{
    const std::string cipher = recordingKey.empty()
        ? "<zemlogv3_calltag1030 flencrypt=\"0\" sid=\"\"/>"
        : "<zemlogv3_calltag1030 flencrypt=\"1\" sid=\"" + recordingKey + "\"/>";
    return "<export><call id=\"C1\">"
           "<tbcall direction=\"in\" cli=\"0301\" dni=\"0402\" tsfirst=\"2024-05-01 13:30:05.000\" "
           "tslast=\"2024-05-01 14:32:07.250\"><zemlogv3_vline name=\"Line 7\"/></tbcall>"
           "<tbcalltag tagtype=\"1030\" idcalltag=\"11\" tstagset=\"2024-05-01 13:30:05.120\" "
           "tstagbegin=\"2024-05-01 13:30:05.000\" tstagend=\"2024-05-01 13:31:00.000\" tagdetails=\"rec\">"
           "<tbuser name=\"anna\"/>" + cipher + "</tbcalltag>"
           "<tbcalltag tagtype=\"300\" idcalltag=\"12\" tagdetails=\"c:\\docs\\n.txt\">"
           "<tbcalltag300 fnameorig=\"note.txt\"><tbuser name=\"otto\"/></tbcalltag300></tbcalltag>"
           "<tbcalltag tagtype=\"204\"><tbcalltag204 projectnote=\"ok\"><tbuser name=\"eva\">"
           "<tbproject shortsign=\"PX\" name=\"Proj\"/></tbuser></tbcalltag204></tbcalltag>"
           "<tbcalltag tagtype=\"1201\" tagdetails=\"fsk 5\"/>"
           "<chunklist><chunk idcalltag=\"11\" chunkname=\"REC1\"/><chunk idcalltag=\"12\" chunkname=\"ATT1\"/></chunklist>"
           "</call></export>";
}

std::string StuckQmxplay(const std::string& qmxplay, const std::string& folderName)
{
    const std::filesystem::path folder = folderName;
    namespace fs = std::filesystem;
    // With default options copy_file throws if the folder already holds a qmxplay.
    fs::copy_file(qmxplay, folder / "qmxplay");
    // The libraries it finds beside itself.
    for (const auto& entry : fs::directory_iterator(fs::path(qmxplay).parent_path())) {
        if (entry.path().filename().string().find(".so") != std::string::npos)
            fs::create_symlink(entry.path(), folder / entry.path().filename());
    }
    // A failed mkfifo yields an empty path, which the caller checks.
    if (mkfifo((folder / "qmxplay.dll").c_str(), 0600) != 0)
        return {};
    return folder / "qmxplay";
}

bool BlockedInFifoOpen(pid_t pid)
{
    std::error_code error;
    // The error_code overload turns a missing /proc entry, such as that of an ended process, into
    // an empty loop and a false answer.
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "wchan");
        std::string wchan;
        std::getline(in, wchan);
        if (wchan.find("fifo") != std::string::npos || wchan.find("wait_for_partner") != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace qmftest
