// Reading Pasti images into the sectors of the disk they were made from.
#include "containers/pasti.h"

#include <string.h>

#include <algorithm>

#include "image/byte_reader.h"

namespace {

enum {
    PASTI_HEADER = 16,
    RECORD_HEADER = 16,
    DESCRIPTOR = 16,
    PLAIN_SECTOR = 512,
    // A track holds about 30 sectors at most; the ID field's byte numbers
    // them, so no more than 256 can be told apart on one track.
    MAX_SECTOR_NUMBER = 255,
    // Track flags.
    TRACK_HAS_DESCRIPTORS = 0x01,
    TRACK_HAS_IMAGE = 0x40,
    TRACK_IMAGE_SYNC = 0x80,
    TRACK_KNOWN_FLAGS = 0x01 | 0x20 | 0x40 | 0x80,
    // Controller status of a sector.
    SECTOR_CRC_ERROR = 0x08,
    SECTOR_NOT_FOUND = 0x10,
    SECTOR_FUZZY = 0x80,
    // Looking for the next record after a damaged one costs at most this
    // many record headers read in all.
    RESYNC_BUDGET = 4000000,
    // The most sectors a problem line names before it counts the rest.
    NAMED_SECTORS = 8,
};

// One sector as a descriptor (or a plain track) gives it.
struct PastiSector {
    int idTrack, idSide, idNumber, sizeCode, status;
    uint64_t dataAt;  // in the file; only when hasData
    int hasData;
};

struct PastiTrack {
    int cylinder, side;
    std::vector<PastiSector> sectors;
};

uint16_t Le16(ByteReader* r)
{
    uint16_t low = Get8(r);
    return (uint16_t)(low | (Get8(r) << 8));
}

uint32_t Le32(ByteReader* r)
{
    uint32_t low = Le16(r);
    return low | ((uint32_t)Le16(r) << 16);
}

uint16_t Le16At(const uint8_t* p)
{
    return (uint16_t)(p[0] | (p[1] << 8));
}

std::string Number(uint64_t n)
{
    return std::to_string(n);
}

std::string SectorName(int cylinder, int side, int number)
{
    return "track " + Number(cylinder) + " side " + Number(side) + " sector " + Number(number);
}

// "what: a, b, c and 4 more" over the names of one kind of problem.
std::string Listed(const std::string& what, const std::vector<std::string>& names)
{
    std::string text = what + ": ";
    size_t shown = std::min(names.size(), (size_t)NAMED_SECTORS);
    for (size_t i = 0; i < shown; i++) text += (i ? ", " : "") + names[i];
    if (names.size() > shown) text += " and " + Number(names.size() - shown) + " more";
    return text;
}

// A record header at position at that could start a record: an even size
// that fits the file, only the known flags, a zero track type, and its
// descriptors and fuzzy mask (or plain sectors) inside the record.
int PlausibleRecord(const ByteReader& file, size_t at, uint64_t* recordSize)
{
    if (at + RECORD_HEADER > file.length) return 0;
    ByteReader header = SubReader(file, at, RECORD_HEADER);
    const uint8_t* p = Peek(&header, RECORD_HEADER);
    if (!p) return 0;
    uint64_t size = (uint32_t)(p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24));
    uint64_t fuzzy = (uint32_t)(p[4] | (p[5] << 8) | (p[6] << 16) | ((uint32_t)p[7] << 24));
    uint64_t count = Le16At(p + 8);
    unsigned flags = Le16At(p + 10);
    if (size < RECORD_HEADER || (size & 1) || at + size > file.length) return 0;
    if ((flags & ~TRACK_KNOWN_FLAGS) || p[15] != 0) return 0;
    uint64_t used = (flags & TRACK_HAS_DESCRIPTORS) ? RECORD_HEADER + DESCRIPTOR * count + fuzzy
                                                    : RECORD_HEADER + PLAIN_SECTOR * count;
    if (used > size) return 0;
    *recordSize = size;
    return 1;
}

// The next even position after a damaged record from which the chain of
// record sizes lands exactly on the file's end within the records left.
// Returns 0 when there is none (or the search ran out of its budget).
size_t FindNextRecord(const ByteReader& file, size_t from, int recordsLeft, size_t* budget)
{
    for (size_t at = (from + 1) & ~(size_t)1; at + RECORD_HEADER <= file.length; at += 2) {
        size_t chain = at;
        for (int left = recordsLeft; left > 0 && *budget > 0; left--, (*budget)--) {
            uint64_t size;
            if (!PlausibleRecord(file, chain, &size)) break;
            chain += size;
            if (chain == file.length) return at;
        }
        if (*budget == 0) return 0;
    }
    return 0;
}

// Reads the record at at (whose size fits the file) into track. Sectors
// whose data lie outside the record are kept without data and named in
// outside. Returns 0 when the record's own counts do not fit it.
int ReadRecord(const ByteReader& file, size_t at, uint64_t recordSize, PastiTrack* track, std::string* fault,
               std::vector<std::string>* outside, int* fuzzyShort)
{
    ByteReader r = SubReader(file, at, recordSize);
    Skip(&r, 4);
    uint64_t fuzzyCount = Le32(&r);
    uint64_t count = Le16(&r);
    unsigned flags = Le16(&r);
    Skip(&r, 2);  // the track's length as measured: no bearing on the data
    uint8_t place = Get8(&r);
    track->cylinder = place & 0x7F;
    track->side = place >> 7;
    track->sectors.clear();
    uint64_t end = at + recordSize;

    if (!(flags & TRACK_HAS_DESCRIPTORS)) {
        // A plain track: count sectors of 512 bytes, numbered from 1.
        if (RECORD_HEADER + PLAIN_SECTOR * count > recordSize) {
            *fault = "its " + Number(count) + " plain sectors do not fit its " + Number(recordSize) + " bytes";
            return 0;
        }
        for (uint64_t i = 0; i < count; i++) {
            PastiSector s = {track->cylinder, track->side, (int)std::min<uint64_t>(i + 1, 256), 2, 0,
                             at + RECORD_HEADER + PLAIN_SECTOR * i, 1};
            track->sectors.push_back(s);
        }
        return 1;
    }
    uint64_t dataStart = RECORD_HEADER + DESCRIPTOR * count + fuzzyCount;
    if (dataStart > recordSize) {
        *fault = "its " + Number(count) + " sector descriptors and " + Number(fuzzyCount) +
                 "-byte fuzzy mask do not fit its " + Number(recordSize) + " bytes";
        return 0;
    }
    dataStart += at;
    uint64_t fuzzyUsed = 0;
    Seek(&r, RECORD_HEADER);
    for (uint64_t i = 0; i < count; i++) {
        PastiSector s;
        uint64_t offset = Le32(&r);
        Skip(&r, 4);  // bit position and read time: the drive's timing
        s.idTrack = Get8(&r);
        s.idSide = Get8(&r);
        s.idNumber = Get8(&r);
        s.sizeCode = Get8(&r) & 3;
        Skip(&r, 2);  // the ID field's CRC: checked by the controller, not needed for the data
        s.status = Get8(&r);
        Skip(&r, 1);
        uint64_t length = 128u << s.sizeCode;
        s.hasData = !(s.status & SECTOR_NOT_FOUND);
        s.dataAt = dataStart + offset;
        if (s.hasData && s.dataAt + length > end) {
            outside->push_back(SectorName(track->cylinder, track->side, s.idNumber) + " (descriptor " + Number(i) + ")");
            s.hasData = 0;
        }
        if (s.hasData && (s.status & SECTOR_FUZZY)) fuzzyUsed += length;
        track->sectors.push_back(s);
    }
    // The fuzzy mask only says which bits read at random; the data bytes
    // are taken as stored either way.
    if (fuzzyUsed > fuzzyCount) *fuzzyShort = 1;
    return 1;
}

// The order in which copies of one sector number are preferred: no CRC
// error, not fuzzy, the side asked for, 512 bytes; then the first.
int SectorRank(const PastiSector& s, int side)
{
    return ((s.status & SECTOR_CRC_ERROR) ? 8 : 0) + ((s.status & SECTOR_FUZZY) ? 4 : 0) + (s.idSide != side ? 2 : 0) +
           (s.sizeCode != 2 ? 1 : 0);
}

// The boot sector's geometry when it is sound: 512-byte sectors, 1 to 12
// a track, 1 or 2 sides and some sectors in all.
int BootGeometry(const uint8_t* boot, PastiHeader* header)
{
    int bytesPerSector = Le16At(boot + 11), total = Le16At(boot + 19), perTrack = Le16At(boot + 24),
        sides = Le16At(boot + 26);
    if (bytesPerSector != 512 || perTrack < 1 || perTrack > 12 || sides < 1 || sides > 2 || total == 0) return 0;
    header->sectorsPerTrack = perTrack;
    header->sides = sides;
    header->cylinders = (total + perTrack * sides - 1) / (perTrack * sides);
    return 1;
}

}  // namespace

int UnpackPasti(const uint8_t* data, size_t size, PastiHeader* header, SectorImage* image,
                std::vector<std::string>* problems)
{
    ByteReader file = MakeReader(data, size);
    image->bytes.clear();
    image->held.clear();
    *header = PastiHeader();
    const uint8_t* head = Peek(&file, PASTI_HEADER);
    if (!head || memcmp(head, "RSY\0", 4) != 0) {
        problems->push_back("not a Pasti image (no RSY header)");
        return 0;
    }
    header->version = Le16At(head + 4);
    header->tool = Le16At(head + 6);
    header->trackRecords = head[10];
    header->revision = head[11];
    if (header->version != 3)
        problems->push_back("its header gives Pasti version " + Number(header->version) + ", read as version 3");
    if (header->revision != 0 && header->revision != 2)
        problems->push_back("its header gives revision " + Number(header->revision) + ", read as revision 2");

    // The records, found by the chain of their sizes.
    std::vector<PastiTrack> tracks;
    std::vector<std::string> outside;
    int fuzzyShort = 0;
    size_t at = PASTI_HEADER, budget = RESYNC_BUDGET;
    for (int index = 0; index < header->trackRecords; index++) {
        if (at + RECORD_HEADER > size) {
            problems->push_back("the file ends before track record " + Number(index) + " of " +
                                Number(header->trackRecords) + ": records " + Number(index) + " to " +
                                Number(header->trackRecords - 1) + " are missing");
            break;
        }
        Seek(&file, at);
        uint64_t recordSize = Le32(&file);
        Seek(&file, at + 14);
        uint8_t place = Get8(&file);
        std::string where = "track record " + Number(index) + " (track " + Number(place & 0x7F) + " side " +
                            Number(place >> 7) + ", at offset " + Number(at) + ")";
        if (recordSize < RECORD_HEADER || at + recordSize > size) {
            size_t next = FindNextRecord(file, at, header->trackRecords - index - 1, &budget);
            if (!next) {
                problems->push_back(where + " is damaged: its size " + Number(recordSize) +
                                    " does not fit the file; records " + Number(index) + " to " +
                                    Number(header->trackRecords - 1) + " are lost");
                break;
            }
            problems->push_back(where + " is damaged: its size " + Number(recordSize) +
                                " does not fit the file; read on from the next record at offset " + Number(next));
            at = next;
            continue;
        }
        PastiTrack track;
        std::string fault;
        if (ReadRecord(file, at, recordSize, &track, &fault, &outside, &fuzzyShort))
            tracks.push_back(track);
        else
            problems->push_back(where + " is damaged: " + fault);
        at += recordSize;
    }
    if (!outside.empty()) problems->push_back(Listed("sectors whose data lie outside their record", outside));
    if (fuzzyShort) problems->push_back("a fuzzy mask is shorter than its fuzzy sectors (their data are used as stored)");

    // Which record holds each cylinder (7 bits) and side; a second record
    // of the same track is named and left aside.
    std::vector<std::string> repeated;
    int recordIndex[128][2];
    for (auto& both : recordIndex) both[0] = both[1] = -1;
    for (size_t i = 0; i < tracks.size(); i++) {
        int& slot = recordIndex[tracks[i].cylinder][tracks[i].side];
        if (slot < 0)
            slot = (int)i;
        else
            repeated.push_back("track " + Number(tracks[i].cylinder) + " side " + Number(tracks[i].side));
    }
    auto recordOf = [&](int cylinder, int side) -> const PastiTrack* {
        if (cylinder < 0 || cylinder >= 128 || side < 0 || side > 1 || recordIndex[cylinder][side] < 0) return nullptr;
        return &tracks[recordIndex[cylinder][side]];
    };
    if (!repeated.empty()) problems->push_back(Listed("tracks stored twice (the first record is read)", repeated));

    // The sector the ST reads for a number: the ID's track must be the
    // cylinder (the controller compares it), then the best of the copies.
    std::vector<std::string> crc, fuzzy, duplicated, otherSize;
    auto findSector = [&](int cylinder, int side, int number, int note) -> const PastiSector* {
        const PastiTrack* t = recordOf(cylinder, side);
        if (!t) return nullptr;
        const PastiSector* best = nullptr;
        int copies = 0;
        for (const PastiSector& s : t->sectors) {
            if (!s.hasData || s.idNumber != number || s.idTrack != cylinder) continue;
            copies++;
            if (!best || SectorRank(s, side) < SectorRank(*best, side)) best = &s;
        }
        if (best && note) {
            std::string name = SectorName(cylinder, side, number);
            if (copies > 1) duplicated.push_back(name + " (" + Number(copies) + " copies)");
            if (best->status & SECTOR_CRC_ERROR) crc.push_back(name);
            if (best->status & SECTOR_FUZZY) fuzzy.push_back(name);
            if (best->sizeCode != 2) otherSize.push_back(name + " (" + Number(128u << best->sizeCode) + " bytes)");
        }
        return best;
    };

    // The geometry: the boot sector's, else what the records hold.
    const PastiSector* boot = findSector(0, 0, 1, 0);
    int fromBoot = 0;
    if (boot && boot->sizeCode >= 2) {
        uint8_t bootSector[SECTOR_BLOCK];
        ByteReader bootData = SubReader(file, boot->dataAt, SECTOR_BLOCK);
        CopyBytes(&bootData, bootSector, SECTOR_BLOCK);
        fromBoot = BootGeometry(bootSector, header);
    }
    if (!fromBoot) {
        int highestSector = 0, sides = 1, highestTrack = -1;
        for (const PastiTrack& t : tracks) {
            if (t.side) sides = 2;
            if (t.sectors.empty()) continue;
            highestTrack = std::max(highestTrack, t.cylinder);
            if (t.cylinder == 0)
                for (const PastiSector& s : t.sectors)
                    if (s.hasData && s.idNumber <= MAX_SECTOR_NUMBER) highestSector = std::max(highestSector, s.idNumber);
        }
        if (highestSector == 0 || highestTrack < 0) {
            problems->insert(problems->begin(), "no track of the image holds the sectors of a disk");
            return 0;
        }
        header->sectorsPerTrack = std::min(highestSector, 64);
        header->sides = sides;
        header->cylinders = highestTrack + 1;
        problems->push_back("its boot sector gives no sound geometry: read as " + Number(header->cylinders) +
                            " tracks, " + Number(header->sides) + " sides, " + Number(header->sectorsPerTrack) +
                            " sectors a track");
    }

    size_t sectors = (size_t)header->cylinders * header->sides * header->sectorsPerTrack;
    image->bytes.assign(sectors * SECTOR_BLOCK, 0);
    image->held.assign(sectors, 0);
    std::vector<std::string> missing;
    size_t block = 0;
    for (int cylinder = 0; cylinder < header->cylinders; cylinder++)
        for (int side = 0; side < header->sides; side++)
            for (int number = 1; number <= header->sectorsPerTrack; number++, block++) {
                const PastiSector* s = findSector(cylinder, side, number, 1);
                if (!s) {
                    missing.push_back(SectorName(cylinder, side, number));
                    continue;
                }
                // A shorter sector gives what it has; a longer one its
                // first 512 bytes.
                size_t length = std::min<size_t>(128u << s->sizeCode, SECTOR_BLOCK);
                ByteReader sectorData = SubReader(file, s->dataAt, length);
                CopyBytes(&sectorData, &image->bytes[block * SECTOR_BLOCK], length);
                image->held[block] = 1;
            }
    if (!missing.empty()) problems->push_back(Listed(Number(missing.size()) + " sectors missing (read as zeros)", missing));
    if (!crc.empty()) problems->push_back(Listed("sectors with CRC errors (read as stored)", crc));
    if (!fuzzy.empty()) problems->push_back(Listed("fuzzy sectors (read as stored)", fuzzy));
    if (!duplicated.empty()) problems->push_back(Listed("sectors stored more than once (the soundest copy is read)", duplicated));
    if (!otherSize.empty()) problems->push_back(Listed("sectors of other sizes than 512 bytes", otherSize));
    return 1;
}
