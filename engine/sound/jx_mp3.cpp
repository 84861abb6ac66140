// MP3 stream: open, the memory and file sources, the tags, the decode loop
// with looping and end silence, and the granule output (rate and depth).
#include <algorithm>
#include <cstring>

#include "engine/core/jx_io.h"
#include "engine/core/jx_mem.h"
#include "engine/sound/mp3_internal.h"

// ---- Sources ----

static int memory_read(JX_MP3 *s, uint8_t *out, uint32_t n) {
    JX_MP3_MEMORY *m = s->memory;
    size_t left = size_t(m->end - m->current);
    // A short read still copies what is left and then reports the end, so the caller may find part
    // of its buffer filled.
    size_t take = std::min<size_t>(n, left);
    std::memcpy(out, m->current, take);
    m->current += take;
    return take == n ? 0 : JX_MP3_END;
}

static void memory_close(JX_MP3 *s) {
    if (!s->memory) return;
    // Frees data, not start: start lies past an ID3v2 tag and is not the address that was
    // allocated.
    jx_mem_free(s->memory->data);
    jx_mem_free(s->memory);
    s->memory = nullptr;
}

static int memory_rewind(JX_MP3 *s) {
    s->memory->current = s->memory->start;
    return 0;
}

static int file_read(JX_MP3 *s, uint8_t *out, uint32_t n) {
    int64_t left = s->data_end - s->file_position;
    // Reading stops at data_end, so a trailing ID3v1 tag never reaches the decoder as sound.
    uint32_t take = uint32_t(std::clamp<int64_t>(left, 0, n));
    size_t got = take ? jx_io_fread(out, 1, take, s->file) : 0;
    s->file_position += int64_t(got);
    if (got == n) return 0;
    // Fewer bytes than asked of the file, without its end being reached, is a real error; any
    // other shortfall is the normal end.
    if (got < take && !jx_io_feof(s->file)) return JX_MP3_READ_ERROR;
    return JX_MP3_END;
}

static void file_close(JX_MP3 *s) {
    if (!s->file) return;
    jx_io_fclose(s->file);
    s->file = nullptr;
}

static int file_rewind(JX_MP3 *s) {
    s->file_position = s->data_start;
    return jx_io_fseek(s->file, s->data_start, SEEK_SET) == 0 ? 0 : 1;
}

static const JX_MP3_SOURCE_OPS memory_ops = {.read = memory_read, .close = memory_close, .rewind = memory_rewind};
static const JX_MP3_SOURCE_OPS file_ops = {.read = file_read, .close = file_close, .rewind = file_rewind};

// ---- Tags ----

// Bytes of an ID3v2 tag at the start of `head` (10 bytes), 0 for none.
static int64_t id3v2_size(const uint8_t *head, int64_t length) {
    if (length < 10 || std::memcmp(head, "ID3", 3) != 0 || head[3] == 0xFF || head[4] == 0xFF) return 0;
    uint32_t size = 0;
    for (uint32_t i = 6; i < 10; i++) {
        if (head[i] & 0x80) return 0;  // not a synchsafe size: not a tag
        // Each byte carries 7 bits: 0, 0, 2, 1 give 2 * 128 + 1 = 257, and the whole tag is 267
        // bytes with its header.
        size = size << 7 | head[i];
    }
    // The flag 0x10 announces a footer of 10 more bytes. The result is cut to the file's length,
    // so a false size cannot point past the end.
    int64_t total = 10 + int64_t(size) + ((head[5] & 0x10) ? 10 : 0);
    return std::min(total, length);
}

// Finds the data between the tags of a file of `length` bytes whose first 10
// and last 128 bytes are given; keeps the ID3v1 tag's first 98 bytes.
static void find_data(JX_MP3 *s, const uint8_t *head, const uint8_t *tail, int64_t length) {
    s->data_start = id3v2_size(head, length);
    s->data_end = length;
    std::memset(s->tag, 0, sizeof s->tag);
    if (length >= 128 && std::memcmp(tail, "TAG", 3) == 0) {
        std::memcpy(s->tag, tail, JX_MP3_TAG_BYTES);
        s->data_end = length - 128;
    }
    // In a very short file the two tags can overlap; the data is then empty rather than of
    // negative length.
    if (s->data_end < s->data_start) s->data_end = s->data_start;
}

// ---- Record ----

static void clear_decoder(JX_MP3 *s) {
    // Drops what one frame hands on to the next, as needed before decoding from the start again.
    // Output already waiting in the buffer is left alone.
    s->reservoir_bytes = 0;
    s->starting = 1;
    std::memset(s->overlap, 0, sizeof s->overlap);
    std::memset(s->synth, 0, sizeof s->synth);
    s->synth_offset[0] = s->synth_offset[1] = 0;
}

static void compute_gains(JX_MP3 *s) {
    // Pan lowers the far side only: 50 at full volume gives 0.5 on the left and 1.0 on the right.
    if (s->pan >= 0) {
        s->left_gain = float(100 - s->pan) / 100.0f * s->volume;
        s->right_gain = s->volume;
    } else {
        s->left_gain = s->volume;
        s->right_gain = float(s->pan + 100) / 100.0f * s->volume;
    }
}

static bool format_supported(const JX_SND_OUTPUT_FORMAT *f) {
    return f && (f->bits == 8 || f->bits == 16) && (f->channels == 1 || f->channels == 2) && f->highest_rate > 0 &&
           f->highest_rate <= 384000;
}

static JX_MP3 *new_record(uint32_t flags, const JX_SND_OUTPUT_FORMAT *f) {
    // Zeroed memory gives the centre pan, an empty output buffer and null source pointers, which
    // free_record relies on.
    auto *s = static_cast<JX_MP3 *>(jx_mem_calloc(1, sizeof(JX_MP3)));
    if (!s) return nullptr;
    s->out_bits = f->bits, s->out_channels = f->channels, s->out_rate = f->highest_rate;
    s->loop = (flags & JX_MP3_LOOP) ? 1 : 0;
    s->volume = 1.0f;
    compute_gains(s);
    // One frame of 1,152 samples at the lowest stream rate, converted up to the output rate.
    s->output_size = uint32_t(double(f->bits / 8 * f->channels * 1152) * f->highest_rate / 16000.0) + 1;
    s->output = static_cast<uint8_t *>(jx_mem_malloc(s->output_size));
    if (!s->output) {
        jx_mem_free(s);
        return nullptr;
    }
    clear_decoder(s);
    jx_mp3_init_tables();
    return s;
}

static void free_record(JX_MP3 *s) {
    // ops is null until a source is attached, so before that point the caller must release the
    // file or data itself.
    if (s->ops) s->ops->close(s);
    jx_mem_free(s->output);
    jx_mem_free(s);
}

// The first header must be Layer III; the source is then rewound.
static JX_MP3 *check_first_frame(JX_MP3 *s) {
    // The first rewind moves to data_start, since opening leaves the file wherever the tags were
    // read. The second gives back the bytes used by the header, so decoding begins with this same
    // frame. On failure the record and its source are freed here.
    if (s->ops->rewind(s) == 0 && jx_mp3_get_header(s) == JX_MP3_FOUND && s->header.layer == 1 &&
        s->ops->rewind(s) == 0) {
        s->stream_rate = mp3_sample_rates[3 * s->header.version + s->header.rate_index];
        s->stream_channels = s->header.mode == 3 ? 1 : 2;
        return s;
    }
    free_record(s);
    return nullptr;
}

static JX_MP3 *adopt_memory(JX_MP3 *s, uint8_t *data, size_t size) {
    // Takes over both the record and the data: on each failure path they are freed, and callers
    // must not touch them again.
    auto *m = static_cast<JX_MP3_MEMORY *>(jx_mem_calloc(1, sizeof(JX_MP3_MEMORY)));
    if (!m) {
        jx_mem_free(data);
        free_record(s);
        return nullptr;
    }
    // Stays zero for data under 128 bytes.
    uint8_t tail[128] = {};
    if (size >= 128) std::memcpy(tail, data + size - 128, 128);
    find_data(s, data, tail, int64_t(size));
    m->data = data;
    m->start = m->current = data + s->data_start;
    m->end = data + s->data_end;
    s->memory = m;
    s->ops = &memory_ops;
    return check_first_frame(s);
}

JX_MP3 *jx_mp3_open(const char *name, uint32_t flags, const JX_SND_OUTPUT_FORMAT *format) {
    if (!format_supported(format) || !name) return nullptr;
    JX_FILE *file = jx_io_fopen(name, "rb");
    if (!file) return nullptr;
    JX_MP3 *s = new_record(flags, format);
    int64_t length = -1;
    if (s && jx_io_fseek(file, 0, SEEK_END) == 0) length = jx_io_ftell(file);
    // The record has no source yet, so the file is closed here separately. A length of -1 means
    // that seeking or telling failed.
    if (!s || length < 0 || length > int64_t(UINT32_MAX) || jx_io_fseek(file, 0, SEEK_SET) != 0) {
        if (s) free_record(s);
        jx_io_fclose(file);
        return nullptr;
    }
    if (flags & JX_MP3_IN_MEMORY) {
        // At least one byte is asked for, so an empty file does not depend on what a zero-size
        // allocation returns.
        auto *data = static_cast<uint8_t *>(jx_mem_malloc(uint32_t(std::max<int64_t>(length, 1))));
        bool whole = data && jx_io_fread(data, 1, size_t(length), file) == size_t(length);
        jx_io_fclose(file);
        if (!whole) {
            jx_mem_free(data);
            free_record(s);
            return nullptr;
        }
        return adopt_memory(s, data, size_t(length));
    }
    uint8_t head[10] = {}, tail[128] = {};
    size_t got = jx_io_fread(head, 1, sizeof head, file);
    (void)got;
    if (length >= 128 && jx_io_fseek(file, length - 128, SEEK_SET) == 0) {
        size_t got_tail = jx_io_fread(tail, 1, sizeof tail, file);
        if (got_tail != sizeof tail) std::memset(tail, 0, sizeof tail);
    }
    // From here on free_record closes the file through ops.
    s->file = file;
    s->ops = &file_ops;
    find_data(s, head, tail, length);
    return check_first_frame(s);
}

JX_MP3 *jx_mp3_open_memory(const uint8_t *bytes, size_t size, uint32_t flags, const JX_SND_OUTPUT_FORMAT *format) {
    // Null bytes are accepted with size 0, which then fails at the first header.
    if (!format_supported(format) || (!bytes && size) || size > UINT32_MAX) return nullptr;
    JX_MP3 *s = new_record(flags, format);
    if (!s) return nullptr;
    auto *data = static_cast<uint8_t *>(jx_mem_malloc(uint32_t(std::max<size_t>(size, 1))));
    if (!data) {
        free_record(s);
        return nullptr;
    }
    // The stream works on its own copy, so the caller may release its bytes after the call.
    if (size) std::memcpy(data, bytes, size);
    return adopt_memory(s, data, size);
}

void jx_mp3_close(JX_MP3 *stream) {
    if (stream) free_record(stream);
}

void jx_mp3_set_volume(JX_MP3 *stream, int32_t volume) {
    if (!stream) return;
    stream->volume = float(std::clamp<int32_t>(volume, 0, 100)) / 100.0f;
    compute_gains(stream);
}

// ---- Granule output ----

static void put_sample(JX_MP3 *s, uint8_t *&at, int16_t v) {
    if (s->out_bits == 16) {
        // Copied bytewise, as the output position need not be aligned.
        std::memcpy(at, &v, 2);
        at += 2;
    } else {
        *at++ = uint8_t((int32_t(v) + 32768) >> 8);
    }
}

void jx_mp3_output_granule(JX_MP3 *s) {
    const int16_t *pcm = mp3_work.pcm;
    uint32_t ch = s->out_channels;
    // Appends behind the bytes already made, counting from the start of the buffer. That holds
    // because jx_mp3_decode empties the buffer and resets read_offset before asking for a frame.
    uint8_t *at = s->output + s->buffered;
    if (s->stream_rate == s->out_rate) {
        if (s->out_bits == 16) {
            std::memcpy(at, pcm, 576 * ch * sizeof(int16_t));
            at += 576 * ch * sizeof(int16_t);
        } else {
            for (uint32_t i = 0; i < 576 * ch; i++) put_sample(s, at, pcm[i]);
        }
        s->resample_position = 0;
    } else {
        // Source samples per output sample in 16.16 fixed point: 44100 to 48000 gives 60211, about
        // 0.919. The whole part of p picks the sample, without interpolation.
        uint32_t step = uint32_t((uint64_t(s->stream_rate) << 16) / s->out_rate);
        uint32_t p = s->resample_position;
        uint32_t frame_bytes = ch * s->out_bits / 8;
        for (; p < 576u * 65536u; p += step) {
            if (uint32_t(at - s->output) + frame_bytes > s->output_size) break;  // never past the buffer
            for (uint32_t c = 0; c < ch; c++) put_sample(s, at, pcm[(p >> 16) * ch + c]);
        }
        // The overshoot past the 576 samples is carried into the next granule, so the spacing
        // stays even across the border.
        s->resample_position = p >= 576u * 65536u ? p - 576u * 65536u : 0;
    }
    uint32_t made = uint32_t(at - (s->output + s->buffered));
    s->buffered += made;
    s->pass_output += made;
    s->total_output += made;
}

// ---- Decode loop ----

static void fill_silence(const JX_MP3 *s, uint8_t *buffer, uint32_t n) {
    // 8-bit output is unsigned, with its middle at 128.
    std::memset(buffer, s->out_bits == 8 ? 128 : 0, n);
}

static void restart(JX_MP3 *s) {
    clear_decoder(s);
    s->pass_output = 0;
}

// The next frame's output into the buffer; false at the end of the data.
static bool next_frame(JX_MP3 *s) {
    // Two attempts are enough for a loop: the first meets the end of the data and rewinds, the
    // second decodes from the start. A frame that fails to decode is treated like the end.
    for (int attempt = 0; attempt < 2; attempt++) {
        int r = jx_mp3_get_header(s);
        // After open, anything but a Layer III header ends the data.
        if (r == JX_MP3_FOUND && s->header.layer == 1) {
            r = jx_mp3_decode_frame(s);
            if (r == 0) return true;
        }
        if (!s->loop) {
            s->ended = 1;
            return false;
        }
        // A whole pass without output would loop for ever: end instead.
        if (s->pass_output == 0 || s->ops->rewind(s) != 0) {
            s->ended = 1;
            return false;
        }
        restart(s);
    }
    s->ended = 1;
    return false;
}

int jx_mp3_rewind(JX_MP3 *s) {
    if (!s || s->ops->rewind(s) != 0) return 0;
    restart(s);
    // Unlike the restart of a loop, this also throws away output not yet fetched and the carried
    // resampling position.
    s->buffered = s->read_offset = 0;
    s->resample_position = 0;
    s->ended = 0;
    return 1;
}

int jx_mp3_decode(JX_MP3 *s, uint8_t *buffer, uint32_t n) {
    if (!s || !buffer) return 0;
    // With 4608 bytes per frame and n = 10000, two frames are copied whole and 784 bytes of a
    // third, leaving 3824 buffered at read_offset 784.
    while (s->buffered <= n) {
        std::memcpy(buffer, s->output + s->read_offset, s->buffered);
        buffer += s->buffered;
        n -= s->buffered;
        s->buffered = 0;
        s->read_offset = 0;
        // A request met exactly returns before another frame is decoded.
        if (n == 0) return 1;
        if (s->ended || !next_frame(s)) {
            // The buffer is completed with silence, so it is full even when 0 is returned, and it
            // may begin with real sound.
            fill_silence(s, buffer, n);
            return 0;
        }
    }
    std::memcpy(buffer, s->output + s->read_offset, n);
    s->buffered -= n;
    s->read_offset += n;
    return 1;
}
