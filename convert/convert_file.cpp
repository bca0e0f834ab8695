// Converting one file. Every format reaches this code the same way: the
// loader chooses and runs its decoder, and what is written comes from the
// display image alone, so a format added to the program's table converts
// with nothing added here.
#include "convert/convert_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "convert/containers.h"
#include "convert/gif_writer.h"
#include "convert/output_file.h"
#include "render/playback.h"
#include "render/png_writer.h"
#include "formats/format_table.h"
#include "image/display_image.h"
#include "image/file_reader.h"
#include "formats/loader.h"
#include "unpack/unpack.h"
#include "image/platform_host.h"
#include "render/bmp_writer.h"

void StartConverterCore()
{
    StartWindowlessCore();
}

// The options of a converter's load: the window's view (the converter
// scales on its own), cycles allowed, the files inside disk images and
// archives served beside the file system.
static LoadOptions ConvertLoadOptions(const ConvertLoad& load)
{
    LoadOptions options = DefaultLoadOptions();
    options.colours = load.colours;
    options.companions = ContainerFileSource;
    return options;
}

static std::string Lowered(const std::string& path)
{
    std::string lower = path;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return lower;
}

// Keeps the bytes of the file as read in the ConvertLoad that context is.
static void KeepFileBytes(const uint8_t* bytes, uint32_t size, void* context)
{
    ((ConvertLoad*)context)->bytes.assign(bytes, bytes + size);
}

// What the entry at path is, for a file that is no regular file.
static std::string KindOf(const std::string& path)
{
    struct stat st;
    return NotRegularReason(stat(path.c_str(), &st) == 0 ? st.st_mode : 0);
}

// Says in load why the loader did not show name or what it warned of when
// it did.
static int ExplainLoad(const LoadResult& result, const std::string& name, ConvertLoad* load)
{
    std::string text = result.reason ? result.reason : "";
    int hasText = !text.empty();
    if (result.decoderCalled) {
        load->formatName = result.format ? result.format->name : "?";
        if (result.outcome == OUTCOME_NO_MEMORY) {
            load->failure = "out of memory: " + text;
            ResetWindowlessCore();
            return 0;
        }
        if (result.outcome == OUTCOME_SHOWN || result.outcome == OUTCOME_CUT_SHORT) {
            load->warning = text;
            return 1;
        }
        load->refusal = hasText ? text : "the decoder found no picture in it";
        ResetWindowlessCore();
        return 0;
    }
    std::string size = std::to_string(result.size) + " bytes";
    switch (result.refusal) {
    case REFUSAL_NOT_READ: {
        // A file inside a disk image or archive that cannot be read says why.
        std::vector<uint8_t> inside;
        std::string why;
        if (ReadContainerPath(name, &inside, &why) == 0) load->failure = why;
        else if (result.readStatus == FILE_READ_NOT_REGULAR) load->failure = KindOf(name);
        else if (result.readStatus == FILE_READ_NO_MEMORY) load->failure = "out of memory: no room for its " + size;
        else if (result.readStatus == FILE_READ_FAILED && result.error == 0)
            load->failure = "cannot read it: it changed while it was read";
        else load->failure = std::string("cannot read it: ") + strerror(result.error);
        break;
    }
    case REFUSAL_SIZE:
        load->refusal = "no format of the loader takes this name and size (" + size + ", not read)";
        break;
    default:
        if (hasText) load->refusal = text;
        else if (result.choice.signatureFailed)
            load->refusal = "its name says a format whose signature it lacks";
        else if (result.choice.picksDecoder)
            load->refusal = "its name and size say a format whose check it fails";
        else
            load->refusal = "no format of the loader takes this name and size (" + size + ")";
        break;
    }
    return 0;
}

int LoadForConverting(const std::string& path, int keepBytes, ConvertLoad* load)
{
    ResetWindowlessCore();
    load->path = path;
    load->lowerName = Lowered(path);
    load->bytes.clear();
    LoadOptions options = ConvertLoadOptions(*load);
    if (keepBytes) {
        options.fileRead = KeepFileBytes;
        options.fileReadContext = load;
    }
    return ExplainLoad(LoadPicture(path.c_str(), nullptr, 0, options), path, load);
}

int ReloadForConverting(ConvertLoad* load)
{
    ResetWindowlessCore();
    uint8_t* data = (uint8_t*)malloc(load->bytes.size() + 1);
    if (!data) {
        load->failure = "out of memory: no room for its " + std::to_string(load->bytes.size()) + " bytes";
        return 0;
    }
    if (!load->bytes.empty()) memcpy(data, load->bytes.data(), load->bytes.size());
    LoadResult result = LoadPicture(load->path.c_str(), data, (uint32_t)load->bytes.size(), ConvertLoadOptions(*load));
    std::string warning = load->warning;
    int loaded = ExplainLoad(result, load->path, load);
    load->warning = warning;
    return loaded;
}

void EncodePpm(const Picture& picture, std::vector<uint8_t>* out)
{
    char header[64];
    int n = snprintf(header, sizeof header, "P6\n%d %d\n255\n", picture.width, picture.height);
    out->assign(header, header + n);
    size_t count = (size_t)picture.width * picture.height;
    out->resize((size_t)n + 3 * count);
    uint8_t* p = out->data() + n;
    if (!picture.indexed) {
        memcpy(p, picture.pixels.data(), 3 * count);
        return;
    }
    for (size_t i = 0; i < count; i++, p += 3) {
        const RGBQUAD& c = picture.palette[picture.pixels[i]];
        p[0] = c.rgbRed, p[1] = c.rgbGreen, p[2] = c.rgbBlue;
    }
}

int EncodeStill(OutputFormat format, const PictureScale& scale, std::vector<uint8_t>* out, std::string* error)
{
    if (format == OUTPUT_BMP) {
        if (EncodeBmpImage(out)) return 1;
        *error = "the picture cannot be written as a .bmp file";
        return 0;
    }
    // A PNG is written from the display image's rows, zoomed as they go,
    // without rendering a copy of the picture; the common case, a 1- or
    // 4-bit picture at its own size, by a table of its bytes.
    int bitCount = displayImage.header.biBitCount;
    if (format == OUTPUT_PNG && displayImage.bits && scale.across == 1 && scale.down == 1 && (bitCount == 1 || bitCount == 4)) {
        if (EncodeDisplayPng(out)) return 1;
        *error = "libpng could not encode the picture";
        return 0;
    }
    if (format == OUTPUT_PNG && displayImage.bits && EncodeDisplayImagePng(scale, out)) return 1;
    Picture picture;
    if (!RenderDisplayImage(scale, &picture)) {
        *error = "the picture has no pixels the converter can write";
        return 0;
    }
    if (format == OUTPUT_PPM) {
        EncodePpm(picture, out);
        return 1;
    }
    if (format == OUTPUT_GIF) {
        GifStream gif;
        if (!BeginGif(&gif, out, 0)) {
            *error = gif.error;
            return 0;
        }
        int ok = AddGifFrame(&gif, picture, 0);
        std::string why = gif.error;
        ok = EndGif(&gif, 0) && ok;
        *error = why.empty() ? gif.error : why;
        return ok;
    }
    if (EncodePng(picture, out)) return 1;
    *error = "libpng could not encode the picture";
    return 0;
}

struct GifPlayback {
    GifStream* gif;
    PictureScale scale;
};

static int ShowGifFrame(uint64_t timeMs, void* context)
{
    GifPlayback* play = (GifPlayback*)context;
    Picture picture;
    if (!RenderDisplayImage(play->scale, &picture)) {
        play->gif->error = "a frame has no pixels the converter can write";
        return 0;
    }
    return AddGifFrame(play->gif, picture, timeMs);
}

int EncodeAnimatedGif(ConvertLoad* load, const PictureScale& scale, int maxFrames, uint64_t maxMs,
                      std::vector<uint8_t>* out, std::string* error)
{
    PlaybackLimits limits = {maxFrames, maxMs};
    PlaybackLoop loop;
    FindPlaybackLoop(limits, &loop);
    if (loop.end == PLAYBACK_STILL) return EncodeStill(OUTPUT_GIF, scale, out, error);
    // The search ran the animation on; the loop is played from a fresh load.
    if (!ReloadForConverting(load)) {
        *error = "it did not load a second time: " + load->refusal + load->failure;
        return 0;
    }
    GifStream gif;
    GifPlayback play = {&gif, scale};
    int loops = loop.end == PLAYBACK_LOOPS || loop.end == PLAYBACK_CUT;
    if (!BeginGif(&gif, out, loops)) {
        *error = gif.error;
        return 0;
    }
    int ok = PlayPlaybackLoop(loop, ShowGifFrame, &play);
    std::string why = ok ? std::string() : gif.error.empty() ? "the animation ended before its loop" : gif.error;
    ok = EndGif(&gif, loop.lengthMs) && ok;
    *error = why.empty() ? gif.error : why;
    return ok;
}

// The length of the UTF-8 sequence at s[at] (shortest form, no surrogate,
// at most U+10FFFF), or 0 when the bytes there are not one.
static size_t Utf8Length(const std::string& s, size_t at)
{
    unsigned char c = (unsigned char)s[at];
    if (c < 0x80) return 1;
    size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (!length || at + length > s.size()) return 0;
    for (size_t i = 1; i < length; i++)
        if (((unsigned char)s[at + i] & 0xC0) != 0x80) return 0;
    unsigned char d = (unsigned char)s[at + 1];
    if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0) || (c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90))
        return 0;
    return length;
}

static int IsUtf8(const std::string& s)
{
    for (size_t at = 0; at < s.size();) {
        size_t length = Utf8Length(s, at);
        if (!length) return 0;
        at += length;
    }
    return 1;
}

std::string EscapeForMessage(const std::string& s)
{
    std::string out;
    for (size_t at = 0; at < s.size();) {
        unsigned char c = (unsigned char)s[at];
        size_t length = Utf8Length(s, at);
        // U+0080-U+009F are control characters too (0xC2 0x80-0x9F).
        int control = length == 0 || c < 0x20 || c == 0x7F || (c == 0xC2 && (unsigned char)s[at + 1] < 0xA0);
        if (c == '\\') {
            out += "\\\\";
            at++;
        } else if (control) {
            size_t n = length ? length : 1;
            for (size_t i = 0; i < n; i++) {
                char escape[8];
                snprintf(escape, sizeof escape, "\\x%02x", (unsigned char)s[at + i]);
                out += escape;
            }
            at += n;
        } else {
            out.append(s, at, length);
            at += length;
        }
    }
    return out;
}

// JSON text of s: quotes, backslashes and control bytes escaped, and a
// byte that is no part of UTF-8 written as U+FFFD, so the line is UTF-8.
static std::string JsonString(const std::string& s)
{
    std::string out = "\"";
    for (size_t at = 0; at < s.size();) {
        unsigned char c = (unsigned char)s[at];
        size_t length = Utf8Length(s, at);
        if (!length) {
            out += "\xEF\xBF\xBD";
            at++;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
            at++;
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
            at++;
        } else {
            out.append(s, at, length);
            at += length;
        }
    }
    return out + "\"";
}

static const char* PlaybackEndName(PlaybackEnd end)
{
    switch (end) {
    case PLAYBACK_LOOPS: return "loops";
    case PLAYBACK_STOPPED: return "plays once";
    case PLAYBACK_CUT: return "cut at the bounds";
    default: return "still";
    }
}

// The --info fields of the picture loaded from path.
static std::string DescribePicture(const ConvertOptions& options, const std::string& formatName)
{
    const BITMAPINFOHEADER& h = displayImage.header;
    // The colours are counted on the still picture; the playback is measured
    // from the state the load left.
    Picture picture;
    int rendered = RenderDisplayImage(PictureScale{1, 1}, &picture);
    if (rendered && picture.indexed && stillColours.count > 0)
        memcpy(picture.palette, stillColours.palette, sizeof(RGBQUAD) * (size_t)std::min(stillColours.count, 256));
    int colours = rendered ? DistinctColours(picture) : 0;
    int kind = displayImage.animationKind;
    PlaybackLimits limits = {options.frames, options.maxMs};
    PlaybackLoop loop;
    FindPlaybackLoop(limits, &loop);
    char text[512];
    snprintf(text, sizeof text,
             "\"format\":%s,\"width\":%d,\"height\":%d,\"bits_per_pixel\":%d,\"colours\":%d,"
             "\"animation_kind\":%d,\"frames\":%d,\"period_ms\":%u,\"loop_ms\":%llu,\"playback\":\"%s\"",
             JsonString(formatName).c_str(), (int)h.biWidth, (int)(h.biHeight < 0 ? -h.biHeight : h.biHeight),
             (int)h.biBitCount, colours, kind, loop.frames, loop.periodMs, (unsigned long long)loop.lengthMs,
             PlaybackEndName(loop.end));
    return text;
}

std::string InfoLine(const std::string& path, const std::string& fields)
{
    std::string line = "{\"file\":" + JsonString(path) + ",";
    // A name that is not UTF-8 cannot stand in JSON as it is: "file" then
    // shows it with U+FFFD for each stray byte, and "file_bytes" holds every
    // byte of it in hexadecimal.
    if (!IsUtf8(path)) {
        std::string hex;
        for (unsigned char c : path) {
            char pair[3];
            snprintf(pair, sizeof pair, "%02x", c);
            hex += pair;
        }
        line += "\"file_bytes\":\"" + hex + "\",";
    }
    return line + fields + "}";
}


// 1 when the file at output is the job's input itself, however spelled.
static int OutputIsInput(const ConvertJob& job)
{
    struct stat st;
    return job.identified && stat(job.output.c_str(), &st) == 0 && (uint64_t)st.st_dev == job.device &&
           (uint64_t)st.st_ino == job.inode;
}

ConvertOutcome ConvertFile(const ConvertOptions& options, const ConvertJob& job)
{
    ConvertOutcome outcome = {CONVERT_FAILED, job.failure, std::string()};
    if (!job.failure.empty()) return outcome;
    if (!options.info && OutputIsInput(job)) {
        outcome.text = "its output " + job.output + " is the input itself";
        return outcome;
    }
    if (!options.info && !options.force && PathExists(job.output)) {
        outcome.text = job.output + " exists (--force replaces it)";
        return outcome;
    }
    ConvertLoad load;
    load.colours = options.hardwareColours ? COLOURS_HARDWARE : COLOURS_WINDOW;
    if (!LoadForConverting(job.input, !options.info && options.format == OUTPUT_GIF, &load)) {
        outcome.status = load.failure.empty() ? CONVERT_REFUSED : CONVERT_FAILED;
        outcome.text = load.failure.empty() ? load.refusal : load.failure;
        return outcome;
    }
    outcome.warning = load.warning;
    std::vector<uint8_t> bytes;
    std::string error;
    int ok;
    if (options.info) {
        outcome.text = DescribePicture(options, load.formatName);
        ok = 1;
    } else {
        PictureScale scale = ScaleForDisplay(options.zoom, options.aspect);
        if (options.format == OUTPUT_GIF) {
            ok = EncodeAnimatedGif(&load, scale, options.frames, options.maxMs, &bytes, &error);
        } else {
            // A still is the picture in the colours its file marks as its own.
            ShowStillColours();
            ok = EncodeStill(options.format, scale, &bytes, &error);
        }
        ResetWindowlessCore();
        // Checked again just before the write: the input may have been
        // linked to the output's name meanwhile.
        if (ok && OutputIsInput(job)) error = "its output " + job.output + " is the input itself", ok = 0;
        ok = ok && MakeParentFolders(job.output, &error) && WriteOutputFile(job.output, bytes, options.force, &error);
        outcome.text = error;
    }
    ResetWindowlessCore();
    outcome.status = ok ? CONVERT_DONE : CONVERT_FAILED;
    return outcome;
}
