// Reading Magic Shadow Archiver images into their sectors.
#include "containers/msa.h"

#include <string.h>

#include "image/byte_reader.h"

enum { MSA_MAGIC = 0x0E0F, MSA_MAX_SECTORS = 64, MSA_MAX_TRACK = 255, MSA_RUN_MARK = 0xE5 };

static std::string TrackName(int track, int side)
{
    return "track " + std::to_string(track) + " side " + std::to_string(side);
}

// Unpacks one run-length packed track from packed into out (exactly
// length bytes). Returns 1 when the runs fill the track exactly.
static int UnpackMsaTrack(ByteReader* packed, uint8_t* out, size_t length)
{
    size_t filled = 0;
    while (!AtEnd(packed) && filled < length) {
        uint8_t b = Get8(packed);
        if (b != MSA_RUN_MARK) {
            out[filled++] = b;
            continue;
        }
        uint8_t value = Get8(packed);
        size_t count = Get16BE(packed);
        if (packed->overrun) return 0;
        // A run longer than the room left is cut, and the track is damaged.
        if (count > length - filled) return 0;
        memset(out + filled, value, count);
        filled += count;
    }
    return filled == length && AtEnd(packed);
}

// "track 3 side 0, track 4 side 1 and 7 more tracks": the first three named.
static std::string TrackList(const std::vector<std::string>& tracks)
{
    std::string text;
    size_t named = tracks.size() > 4 ? 3 : tracks.size();
    for (size_t i = 0; i < named; i++)
        text += (i == 0 ? "" : i + 1 == tracks.size() ? " and " : ", ") + tracks[i];
    if (named < tracks.size()) text += " and " + std::to_string(tracks.size() - named) + " more tracks";
    return text;
}

static void NameDamagedTracks(const std::vector<std::string>& tooLong, const std::vector<std::string>& notFilled,
                              size_t tooLongBytes, size_t trackBytes, std::vector<std::string>* problems)
{
    if (!tooLong.empty())
        problems->push_back(tooLong[0] + " is stored in " + std::to_string(tooLongBytes) + " bytes, more than its " +
                            std::to_string(trackBytes) +
                            (tooLong.size() > 1
                                 ? ", and so are " + TrackList(std::vector<std::string>(tooLong.begin() + 1, tooLong.end()))
                                 : std::string()));
    if (!notFilled.empty())
        problems->push_back("the packed runs of " + TrackList(notFilled) + (notFilled.size() == 1 ? " do not fill its " : " do not fill their ") +
                            std::to_string(trackBytes) + " bytes");
}

int UnpackMsa(const uint8_t* data, size_t size, MsaHeader* header, SectorImage* image,
              std::vector<std::string>* problems)
{
    ByteReader file = MakeReader(data, size);
    uint16_t magic = Get16BE(&file);
    header->sectorsPerTrack = Get16BE(&file);
    header->sides = Get16BE(&file) + 1;
    header->firstTrack = Get16BE(&file);
    header->lastTrack = Get16BE(&file);
    image->bytes.clear();
    image->held.clear();
    if (file.overrun || magic != MSA_MAGIC) {
        problems->push_back("not an MSA image (no 0E0F header)");
        return 0;
    }
    if (header->sectorsPerTrack < 1 || header->sectorsPerTrack > MSA_MAX_SECTORS || header->sides > 2 ||
        header->firstTrack > header->lastTrack || header->lastTrack > MSA_MAX_TRACK) {
        problems->push_back("its MSA header gives an impossible geometry (" + std::to_string(header->sectorsPerTrack) +
                            " sectors, " + std::to_string(header->sides) + " sides, tracks " +
                            std::to_string(header->firstTrack) + " to " + std::to_string(header->lastTrack) + ")");
        return 0;
    }
    size_t trackBytes = (size_t)header->sectorsPerTrack * SECTOR_BLOCK;
    size_t tracks = (size_t)(header->lastTrack + 1) * header->sides;
    image->bytes.assign(tracks * trackBytes, 0);
    image->held.assign(tracks * header->sectorsPerTrack, 0);
    if (header->firstTrack > 0)
        problems->push_back("the image starts at track " + std::to_string(header->firstTrack) + ", without the tracks before it");
    // Tracks damaged alike are named in one problem.
    std::vector<std::string> tooLong, notFilled;
    size_t tooLongBytes = 0;
    for (int track = header->firstTrack; track <= header->lastTrack; track++) {
        for (int side = 0; side < header->sides; side++) {
            size_t at = ((size_t)track * header->sides + side) * trackBytes;
            uint16_t length = Get16BE(&file);
            if (file.overrun || length > Remaining(&file)) {
                NameDamagedTracks(tooLong, notFilled, tooLongBytes, trackBytes, problems);
                problems->push_back("the file is cut in " + TrackName(track, side) + ": " +
                                    std::to_string(size) + " bytes hold only the tracks before it");
                return 1;
            }
            ByteReader stored = SubReader(file, file.position, length);
            Skip(&file, length);
            int ok;
            if (length == trackBytes) {
                CopyBytes(&stored, &image->bytes[at], trackBytes);
                ok = 1;
            } else if (length > trackBytes) {
                if (tooLong.empty()) tooLongBytes = length;
                tooLong.push_back(TrackName(track, side));
                continue;
            } else {
                ok = UnpackMsaTrack(&stored, &image->bytes[at], trackBytes);
                if (!ok) {
                    notFilled.push_back(TrackName(track, side));
                    memset(&image->bytes[at], 0, trackBytes);
                }
            }
            if (ok) memset(&image->held[at / SECTOR_BLOCK], 1, (size_t)header->sectorsPerTrack);
        }
    }
    NameDamagedTracks(tooLong, notFilled, tooLongBytes, trackBytes, problems);
    return 1;
}
