// Module player: the sequencer (ticks, rows, orders, seeking, song end) and
// song control (select, start, reset, set, stop, free).
#include <cstring>

#include "engine/sound/jx_mod_internal.h"

namespace {

// Filled by jx_mod_song_select, read by start and free. The array has one entry, so slot 0 is the
// only valid slot number.
JX_MOD_SONG *song_slots[1];

// Visited rows: one 64-bit map per order entry, and the current order's map as
// it was when the order was entered (pattern loops restore from it).
uint64_t *visited;
uint64_t visited_copy;

// The mixer's run-time tables, made at song start from the output chains.
JX_MOD_RUNTIME runtime;

// Upper bounds for the channel scans in run_due_events and at the end of jx_mod_tick. They shrink
// as channels run out of work within a row, so next_row and jx_mod_seek must set them back to
// mod.channels, or later events on high channels would be missed.
uint32_t visit_count, delay_visit_count;

// Every block a start makes is temporary until the start succeeds.
void *temporary_block(size_t size) {
    void *block = jx_pool_alloc(mod_pool, size, 8, 1);
    // Zero is a needed start value: a cleared row map means no row has been visited yet.
    if (block) std::memset(block, 0, size);
    return block;
}

void free_block(void *block) {
    if (block) jx_pool_free(mod_pool, block);
}

// Every table is taken temporary; a failure leaves the temporary blocks to
// the caller's jx_pool_free_temporary.
int song_runtime_alloc() {
    const JX_MOD_SONG *song = mod.song;
    JX_MOD_RUNTIME &r = runtime;
    r = {};
    // The stages are counted over all chains first, because they share one flat array whose size
    // must be known before it is taken.
    for (uint32_t c = 0; c < song->chain_count; c++) r.stage_count += song->chain[c].stage_count;
    // A song without a single stage has nothing to mix into, so it counts as a failed start, like
    // a failed allocation.
    if (r.stage_count == 0) return 1;
    r.chain_count = song->chain_count;
    r.chain_first = static_cast<uint32_t *>(temporary_block(r.chain_count * sizeof(uint32_t)));
    r.stages = static_cast<JX_MOD_RUNTIME_STAGE *>(temporary_block(r.stage_count * sizeof(JX_MOD_RUNTIME_STAGE)));
    r.stage_copies = static_cast<JX_MOD_STAGE *>(temporary_block(r.stage_count * sizeof(JX_MOD_STAGE)));
    if (!r.chain_first || !r.stages || !r.stage_copies) return 1;
    uint32_t n = 0, outputs = 0;
    size_t delay_bytes = 0;
    for (uint32_t c = 0; c < song->chain_count; c++) {
        // Index of the chain's first stage in the flat array. Chains of 2 and 3 stages get 0 and
        // 2; their first stages take delay buffers 0 and 1, and the other three take mix buffers 0
        // to 2.
        r.chain_first[c] = n;
        for (uint32_t i = 0; i < song->chain[c].stage_count; i++, n++) {
            JX_MOD_RUNTIME_STAGE &st = r.stages[n];
            r.stage_copies[n] = song->chain[c].stages[i];
            // The pointer goes to the copy in the runtime's own block, which song_runtime_free
            // releases together with the table.
            st.stage = &r.stage_copies[n];
            st.chain = static_cast<uint16_t>(c);
            st.index = static_cast<uint16_t>(i);
            // The first stage of a chain is buffered (it has a delay buffer);
            // the others write into a mix buffer.
            st.buffered = i == 0;
            if (st.buffered) {
                st.buffer = r.delay_count++;
                // An offset in bytes, although delay_buffers is an int32_t pointer.
                st.buffer_offset = delay_bytes;
                // Each frame takes 8 bytes, two int32_t, and one chunk is added to the stage's own
                // length. With a value_count of 1000 and chunks of 512 frames that is 1512 * 8 =
                // 12096 bytes.
                delay_bytes += (st.stage->value_count + size_t{mod.chunk_frames}) * 8;
            } else {
                st.buffer = r.mix_count++;
            }
            outputs += st.stage->type == 1;
        }
    }
    // Also true when no stage has type 1.
    r.single_output = outputs < 2;
    r.delay_buffers = static_cast<int32_t *>(temporary_block(delay_bytes));
    // One mix buffer per unbuffered stage and one further.
    r.mix_buffers = static_cast<int32_t *>(temporary_block((r.mix_count + 1) * size_t{mod.chunk_frames} * 8));
    return !r.delay_buffers || !r.mix_buffers;
}

void song_runtime_free() {
    // Works on an empty runtime too, since free_block ignores null. Emptying the record afterwards
    // keeps a second stop from freeing the same blocks again.
    free_block(runtime.chain_first);
    free_block(runtime.stages);
    free_block(runtime.stage_copies);
    free_block(runtime.delay_buffers);
    free_block(runtime.mix_buffers);
    runtime = {};
}

// Gives 0 without a song, so the tests of mod.order against it also keep the callers away from a
// null params pointer.
uint32_t order_count() { return mod.params ? mod.params->order_count : 0; }

void mark_row() {
    // Bit n stands for row n. The limit of 64 keeps both the shift and the map within one 64-bit
    // word.
    if (visited && mod.order < order_count() && mod.row < 64) visited[mod.order] |= uint64_t{1} << mod.row;
}

void clear_visited() {
    if (visited) std::memset(visited, 0, order_count() * sizeof(uint64_t));
}

void channel_no_events(uint32_t ch) {
    // A null track is what the channel loops test for; the counts of -1 also keep the channel from
    // looking due.
    mod_seq[ch].track = nullptr;
    mod_seq[ch].read = 0;
    mod_seq[ch].rows_left = -1;
    mod_seq[ch].tick_delay = -1;
}

// The offset after the event (single-byte commands and one full command) at
// `pos`, never past the track's end.
uint32_t skip_event(const JX_MOD_TRACK *t, uint32_t pos) {
    while (pos < t->length) {
        const uint8_t c = t->data[pos] & 127;
        // Commands 16 to 31 and 123 to 127 are one byte long and are followed by more of the same
        // event; any other command closes it. A byte 20 followed by a full command with two
        // parameters moves pos on by 1 + 3 + 2 = 6.
        if ((c >= 16 && c < 32) || c >= 123) {
            pos++;
            continue;
        }
        if (t->length - pos < 3) return t->length;
        const uint32_t n = 3 + jx_mod_param_count(t->data + pos);
        // Comparing with the bytes left, not with pos + n, keeps the sum from wrapping and the
        // result within the track.
        return n > t->length - pos ? t->length : pos + n;
    }
    return t->length;
}

// Reads the next event's delta, or ends the channel's events in this pattern.
void read_delta(uint32_t ch) {
    JX_MOD_CHANNEL_SEQ &s = mod_seq[ch];
    if (s.track && s.read < s.track->length) {
        // The delta counts rows from the previous event. A delta of 0 is a further event on the
        // same row, which the callers' while loops then take in the same tick. Afterwards read
        // stands on the event's first byte.
        s.rows_left = s.track->data[s.read];
        s.read++;
    } else {
        channel_no_events(ch);
    }
}

void song_end_reached() {
    // The ended mark is set for looping songs too; only a song without the loop flag stops
    // running.
    mod.run_state |= JX_MOD_ENDED;
    if (!(mod.run_state & JX_MOD_LOOP)) mod.run_state &= static_cast<uint8_t>(~JX_MOD_RUNNING);
}

void run_event(uint32_t ch) {
    // Set back before each event, so that a value left by the previous event has no effect on this
    // one.
    mod_event.addressing = 0;
    const JX_MOD_CHANNEL_SEQ &s = mod_seq[ch];
    // The dispatch must leave read just past the event, because read_delta takes the next byte as
    // a delta. The top bit of the command is masked off, as in skip_event. A result of 2 means
    // that the song ends here.
    const int result = jx_mod_event_dispatch(s.track->data[s.read] & 127, ch);
    if (result == 2) song_end_reached();
    read_delta(ch);
}

void skip_one_event(uint32_t ch) {
    JX_MOD_CHANNEL_SEQ &s = mod_seq[ch];
    // Passes the event without running it, and leaves the channel in the same state as run_event
    // would: on the next event, with its delta loaded.
    s.read = skip_event(s.track, s.read);
    read_delta(ch);
}

int event_due(uint32_t ch) {
    const JX_MOD_CHANNEL_SEQ &s = mod_seq[ch];
    return s.track && s.rows_left == 0 && s.tick_delay == 0;
}

void mode12_volume_quirk(uint32_t ch) {
    // Modes 1 and 2 play a volume of exactly 64 (of 128) as 63.
    if (mod_ch.note_volume[ch] == 64) mod_ch.note_volume[ch] = 63;
    // Voices already sounding on the channel hold their own copy of the volume, so they are
    // changed as well, except free ones. At a global volume of 64 the effective volume becomes 64
    // * 63 / 128 = 31.
    for (uint32_t v = 0; v < mod.voices; v++)
        if (mod_voices.channel[v] == ch && mod_voices.volume[v] == 64 && !(mod_voices.flags[v] & JX_VOICE_FREE)) {
            mod_voices.volume[v] = 63;
            mod_voices.effective_volume[v] = static_cast<uint8_t>(mod.global_volume * 63u / 128u);
        }
}

void run_due_events() {
    uint32_t last = 0;
    for (uint32_t ch = 0; ch < visit_count && ch < mod.channels; ch++) {
        if (!mod_seq[ch].track) continue;
        // Several events can fall on one row and tick; each run loads the next delta, and the loop
        // stops at the first that is not due.
        while (event_due(ch)) {
            run_event(ch);
            if (mod.effect_mode < 3) mode12_volume_quirk(ch);
        }
        // One past the highest channel that still has a track. If only channels 2 and 5 have
        // events left, later ticks of this row look at channels 0 to 5.
        if (mod_seq[ch].track) last = ch + 1;
    }
    visit_count = last;
}

void queue_countdown(uint32_t *rows, uint16_t *ticks, uint8_t *command, int32_t voice, uint32_t slot, int first) {
    if (*command == 0) return;
    // Rows fall only on the first tick of a row, and ticks only once rows is 0, starting in that
    // same tick. An entry with 1 row and 2 ticks goes to 0 and 1 on the next first tick, and its
    // end handler runs one tick later.
    if (first && *rows > 0) (*rows)--;
    if (*rows == 0 && *ticks > 0) (*ticks)--;
    // An entry that keeps its command with both counts at 0 gets this call again on each tick, so
    // ending it means clearing the command.
    if (*rows == 0 && *ticks == 0) jx_mod_run_end_handler(voice, slot, *command);
}

void enter_order();

void loop_back(uint32_t to_row) {
    const uint32_t from = mod.row;
    mod.row = to_row;
    if (visited && mod.order < order_count()) {
        // Rows about to be replayed get back the marks they had when the order was entered.
        // Otherwise the repeat would look like the end of the song, while marks from an earlier
        // visit to this order must stay.
        for (uint32_t r = to_row; r <= from && r < 64; r++) {
            const uint64_t bit = uint64_t{1} << r;
            visited[mod.order] = (visited[mod.order] & ~bit) | (visited_copy & bit);
        }
    }
    // Needs the new mod.row, so it follows the assignment above. The channels are placed on their
    // first events at or after that row.
    jx_mod_seek();
    // The row jumped to is played now: without its mark, a song whose loop
    // starts at its very first row would not be seen to end when it comes
    // back there, only one row later.
    mark_row();
}

// The row a pending pattern loop jumps to; channels' pending bits cleared.
uint32_t pending_loop_row() {
    mod.loop_pending = 0;
    // Modes 1 and 2 share one loop row for the whole song. A negative value means none was set,
    // and the loop then goes to the start of the pattern.
    if (mod.effect_mode != 3) return mod.loop_row < 0 ? 0 : static_cast<uint32_t>(mod.loop_row);
    uint32_t row = 0;
    for (uint32_t ch = 0; ch < mod.channels; ch++)
        if (mod_ch.flags[ch] & JX_CH_LOOP_PENDING) {
            // If several channels have a loop pending, the highest-numbered one decides the row;
            // the pending bits of the others are still cleared.
            row = mod_ch.loop_row[ch];
            mod_ch.flags[ch] = static_cast<uint8_t>(mod_ch.flags[ch] & ~JX_CH_LOOP_PENDING);
        }
    return row < 64 ? row : 0;
}

void song_end_check() {
    if (!visited || mod.order >= order_count() || mod.row >= 64) return;
    const uint64_t bit = uint64_t{1} << mod.row;
    // Coming to a row already marked is what counts as the song's end. The map is then emptied and
    // this row marked again, so a looping song is found to end once more on its next pass.
    if (visited[mod.order] & bit) {
        song_end_reached();
        clear_visited();
    }
    visited[mod.order] |= bit;
}

void next_row() {
    for (uint32_t ch = 0; ch < mod.channels; ch++) {
        // Picks channels with an event of the finished row still held back by a tick delay, which
        // means a delay longer than the row.
        if (!mod_seq[ch].track || mod_seq[ch].rows_left != 0 || mod_seq[ch].tick_delay == 0) continue;
        mod_seq[ch].tick_delay = 0;
        while (mod_seq[ch].track && mod_seq[ch].rows_left == 0) {
            // The song's flag decides whether such late events still run now or are dropped. This
            // must come before the row counts fall, as a channel left at 0 would have its old
            // event taken for one of the new row.
            if (mod.params->flags_a & JX_MOD_A_LATE_EVENTS_RUN)
                run_event(ch);
            else
                skip_one_event(ch);
            // A delay set by the event just run must not hold back the ones after it.
            mod_seq[ch].tick_delay = 0;
        }
    }
    for (uint32_t ch = 0; ch < mod.channels; ch++)
        if (mod_seq[ch].track && mod_seq[ch].rows_left > 0) mod_seq[ch].rows_left--;
    mod.countdown = static_cast<int32_t>(mod.speed);
    visit_count = delay_visit_count = mod.channels;
    // In modes 2 and 3 a pending loop goes before a break or jump. Those stay set and are taken at
    // the end of a later row that has no loop pending. mod.row is still the row just played here.
    if (mod.effect_mode >= 2 && mod.loop_pending) {
        loop_back(pending_loop_row());
        return;
    }
    mod.row++;
    for (uint32_t ch = 0; ch < mod.channels; ch++) mod_ch.tremor[ch] |= 0x20;
    if (mod.break_row || mod.jump_order) {
        // Both targets are stored plus one, so that 0 can mean none: a break_row of 17 goes to row
        // 16. A break alone moves to the next order, and a jump alone starts at row 0.
        mod.row = mod.break_row ? mod.break_row - 1 : 0;
        mod.order = mod.jump_order ? mod.jump_order - 1 : mod.order + 1;
        mod.loop_pending = 0;
        // Cleared before the order is entered, so the request is carried out once.
        mod.break_row = mod.jump_order = 0;
        enter_order();
    } else if (mod.effect_mode == 1 && mod.loop_pending) {
        loop_back(pending_loop_row());
        return;
    } else if (mod.row >= 64) {
        mod.order++;
        mod.row = 0;
        enter_order();
    }
    // Skipped if enter_order found nothing to play and stopped the song. The loop paths return
    // earlier, because loop_back marks the row itself.
    if (mod.run_state & JX_MOD_RUNNING) song_end_check();
}

int playable_from_restart() {
    for (uint32_t o = mod.params->restart_order; o < order_count(); o++) {
        const uint16_t e = mod.params->orders[o];
        // An end mark before any pattern means that a restart would lead straight back here.
        if (e == JX_MOD_ORDER_END) return 0;
        if (e < JX_MOD_ORDER_BRACKET) return 1;
    }
    return 0;
}

void enter_order() {
    for (;;) {
        // Moves past entries that are neither a pattern nor the end mark. With orders 5, skip, 7,
        // end and restart order 0, entering order 1 lands on 2, and entering order 3 wraps round
        // to 0.
        while (mod.order < order_count() && mod.params->orders[mod.order] >= JX_MOD_ORDER_BRACKET &&
               mod.params->orders[mod.order] != JX_MOD_ORDER_END)
            mod.order++;
        if (mod.order < order_count() && mod.params->orders[mod.order] != JX_MOD_ORDER_END) break;
        // Without this test, a list with no pattern to reach from the restart order would keep the
        // outer loop going for ever.
        if (!playable_from_restart()) {
            mod.run_state &= static_cast<uint8_t>(~JX_MOD_RUNNING);
            mod.pattern = JX_MOD_ORDER_END;
            for (uint32_t ch = 0; ch < mod.channels; ch++) channel_no_events(ch);
            return;
        }
        mod.order = mod.params->restart_order;
    }
    mod.pattern = mod.params->orders[mod.order];
    // Must be taken before the new row is marked, since loop_back restores the marks from it.
    visited_copy = visited ? visited[mod.order] : 0;
    // Mode 1 uses -1 for no loop start yet; modes 2 and 3 loop to row 0 unless told otherwise.
    mod.loop_row = mod.effect_mode >= 2 ? 0 : -1;
    mod.loop_count = 0;
    mod.loop_pending = 0;
    mod.mode1_loop_seen = 0;
    jx_mod_seek();
}

void rescale(int64_t *accumulator, uint32_t old_unit, uint32_t new_unit) {
    // With no earlier unit, as after a reset, there is no ratio to scale by, and the accumulator
    // stays as it is.
    if (old_unit == 0 || new_unit == 0) return;
    *accumulator = *accumulator * static_cast<int64_t>(new_unit) / static_cast<int64_t>(old_unit);
}

}  // namespace

void jx_mod_tick_rate_update() {
    const uint32_t old_samples = mod.samples_per_unit, old_ticks = mod.ticks_per_unit;
    // Output frames per time unit in 16.16 fixed point: 48000 Hz and 10 ms give 480 * 65536 =
    // 31457280. The product is formed in 64 bits, as it does not fit in 32.
    mod.samples_per_unit = static_cast<uint32_t>(uint64_t{mod.rate} * mod.time_unit_ms * 65536u / 1000u);
    // Ticks per time unit, also 16.16. A tick_period of 4800000 and a unit of 10 ms give 196608,
    // which is 3 ticks. A period of 0 gives 0 instead of a division by zero.
    mod.ticks_per_unit =
        mod.tick_period ? static_cast<uint32_t>(uint64_t{mod.time_unit_ms} * 65536u * 1440000u / mod.tick_period) : 0;
    // The accumulators are scaled with their units, so a change of tempo or rate keeps the same
    // fraction of the way: 500 of 1000 becomes 1000 of 2000.
    rescale(&mod.sample_accumulator, old_samples, mod.samples_per_unit);
    rescale(&mod.tick_accumulator, old_ticks, mod.ticks_per_unit);
}

void jx_mod_seek() {
    // Finds, for each channel, the first event at or after mod.row in mod.pattern; both must be
    // set beforehand. Events in earlier rows are passed over without being run, so their effects
    // on volume or speed are not rebuilt.
    for (uint32_t ch = 0; ch < mod.channels; ch++) channel_no_events(ch);
    if (!mod.song) return;
    for (uint32_t t = 0; t < mod.song->track_count; t++) {
        const JX_MOD_TRACK *track = &mod.song->tracks[t];
        if (track->pattern == mod.pattern && track->channel < mod.channels && track->data && track->length)
            mod_seq[track->channel].track = track;
    }
    for (uint32_t ch = 0; ch < mod.channels; ch++) {
        const JX_MOD_TRACK *track = mod_seq[ch].track;
        if (!track) continue;
        uint32_t pos = 0, sum = 0;
        // The channel gets its track back only if an event is found, so one with nothing left in
        // the pattern stays silent to the loops.
        channel_no_events(ch);
        while (pos < track->length) {
            sum += track->data[pos++];
            // The running sum of deltas is the event's row. Deltas 0, 4 and 4 put events on rows
            // 0, 4 and 8; a seek to row 6 stops at the third with 2 rows left.
            if (sum >= mod.row) {
                if (pos < track->length) {
                    mod_seq[ch].track = track;
                    mod_seq[ch].read = pos;
                    mod_seq[ch].rows_left = static_cast<int32_t>(sum - mod.row);
                    mod_seq[ch].tick_delay = 0;
                }
                break;
            }
            pos = skip_event(track, pos);
        }
    }
    visit_count = delay_visit_count = mod.channels;
}

void jx_mod_tick() {
    if (!mod.song || !(mod.run_state & JX_MOD_RUNNING)) return;
    // Also true at the start of each repeat during a pattern delay, because the countdown is then
    // set back to the speed.
    const int first = mod.countdown == static_cast<int32_t>(mod.speed);
    // Queued effects are counted down before the row's events run, so an effect queued in this
    // tick does not lose a count at once. Its tick handler below does run in the same tick.
    for (uint32_t v = 0; v < mod.voices; v++)
        for (uint32_t s = 0; s < mod.queue_depth; s++) {
            const uint32_t i = v * mod.queue_depth + s;
            queue_countdown(&mod_voices.q_rows[i], &mod_voices.q_ticks[i], &mod_voices.q_command[i],
                            static_cast<int32_t>(v), s, first);
        }
    for (uint32_t s = 0; s < mod.global_size; s++)
        queue_countdown(&mod_gq.rows[s], &mod_gq.ticks[s], &mod_gq.command[s], -1, s, first);
    run_due_events();
    for (uint32_t v = 0; v < mod.voices; v++)
        for (uint32_t s = 0; s < mod.queue_depth; s++) {
            const uint8_t c = mod_voices.q_command[v * mod.queue_depth + s];
            if (c) jx_mod_run_tick_handler(static_cast<int32_t>(v), s, c);
        }
    for (uint32_t s = 0; s < mod.global_size; s++)
        if (mod_gq.command[s]) jx_mod_run_tick_handler(-1, s, mod_gq.command[s]);
    mod.countdown--;
    // A new global volume is taken over only after the tick's handlers have run.
    mod.global_volume = mod.next_global_volume;
    if (mod.pattern_delay_started) {
        // The row's effects stay queued while the row repeats.
        mod.pattern_delay_started = 0;
        for (uint32_t i = 0; i < mod.voices * mod.queue_depth; i++)
            if (mod_voices.q_command[i]) mod_voices.q_rows[i] += mod.pattern_delay;
        for (uint32_t s = 0; s < mod.global_size; s++)
            if (mod_gq.command[s]) mod_gq.rows[s] += mod.pattern_delay;
    }
    if (mod.pattern_delay == 0) {
        if (mod.countdown < 1) {
            next_row();
            return;
        }
    } else if (mod.countdown < 1) {
        // Repeats the row by restarting its countdown. next_row is not called, so the channels'
        // row counts stand still and no new row's events come due.
        mod.countdown = static_cast<int32_t>(mod.speed);
        mod.pattern_delay--;
    }
    uint32_t last = 0;
    for (uint32_t ch = 0; ch < delay_visit_count && ch < mod.channels; ch++) {
        JX_MOD_CHANNEL_SEQ &s = mod_seq[ch];
        if (!s.track || s.rows_left != 0) continue;
        // Delays fall at the end of a tick: a delay of 2 set in a row's first tick makes the event
        // due in the third.
        if (s.tick_delay > 0) s.tick_delay--;
        last = ch + 1;
    }
    delay_visit_count = last;
}

void jx_mod_song_select(uint32_t slot, JX_MOD_SONG *song) {
    // Only stores the pointer; a song already playing goes on until jx_mod_song_start. Other slot
    // numbers are ignored.
    if (slot < 1) song_slots[slot] = song;
}

void jx_mod_song_stop(uint32_t) {
    song_runtime_free();
    free_block(visited);
    visited = nullptr;
    mod.song = nullptr;
    mod.params = nullptr;
    // 255 stands for no read slot, since 0 is a valid group number.
    std::memset(mod_read_slot, 255, sizeof mod_read_slot);
    std::memset(mod_write_count, 0, sizeof mod_write_count);
    mod.channels = 0;
    mod.memory_slots = 0;
    mod.run_state = 0;
}

int jx_mod_song_start(uint32_t slot) {
    // The old song is stopped first, so a call with a bad or empty slot still ends playback and
    // returns 1. A later failure returns 2, success 0. After success run_state is 0, and the song
    // runs once jx_mod_set gives it the running flag.
    jx_mod_song_stop(slot);
    if (slot >= 1 || !song_slots[slot]) return 1;
    JX_MOD_SONG *song = song_slots[slot];
    mod.song = song;
    mod.params = song->params;
    const JX_MOD_PARAMS *p = song->params;
    // Effect memory: group i of the first list is the read slot of its
    // members, the groups of the second list their write slots.
    mod.memory_slots = p->group_count;
    uint32_t w = 0;
    // Both lists lie one after the other in the same array, each group being a count followed by
    // its members. The words 2, 5, 6 at the start give commands 5 and 6 read slot 0. The checks on
    // w end the reading if the array is shorter than its counts say.
    for (int list = 0; list < 2; list++)
        for (uint32_t g = 0; g < p->group_count && w < p->group_words; g++) {
            const uint32_t members = p->groups[w++];
            for (uint32_t m = 0; m < members && w < p->group_words; m++) {
                const uint16_t c = p->groups[w++];
                if (c >= 64) continue;
                if (list == 0)
                    mod_read_slot[c] = static_cast<uint8_t>(g);
                else if (mod_write_count[c] < 16)
                    mod_write_slots[c][mod_write_count[c]++] = static_cast<uint8_t>(g);
            }
        }
    uint32_t channels = 0;
    for (uint32_t t = 0; t < song->track_count; t++)
        if (song->tracks[t].channel + 1u > channels) channels = song->tracks[t].channel + 1u;
    mod.channels = channels > JX_MOD_CHANNELS ? JX_MOD_CHANNELS : channels;
    int failed = song_runtime_alloc();
    // A song with no orders needs no map; visited stays null, which the functions using it allow
    // for.
    if (!failed && order_count()) {
        visited = static_cast<uint64_t *>(temporary_block(order_count() * sizeof(uint64_t)));
        failed = visited == nullptr;
    }
    if (!failed) failed = jx_mod_buffers_grow();
    if (failed) {
        // This releases all temporary blocks at once. The pointers to them must be cleared before
        // jx_mod_song_stop, which would otherwise free them a second time.
        jx_pool_free_temporary(mod_pool);
        runtime = {};
        visited = nullptr;
        // The channel tables go back to no rows, so nothing of the start stays.
        mod.channels = 0;
        mod.memory_slots = 0;
        jx_mod_buffers_grow();
        jx_mod_song_stop(slot);
        return 2;
    }
    // The blocks now belong to the running song and no longer go with a later release of temporary
    // blocks.
    jx_pool_clear_temporary(mod_pool);
    return 0;
}

void jx_mod_song_reset() {
    if (!mod.song) return;
    const JX_MOD_PARAMS *p = mod.params;
    jx_mod_buffers_clear();
    jx_mod_mixer_song_reset();
    for (uint32_t ch = 0; ch < mod.channels; ch++) {
        // last_channel is inclusive. Channels beyond it get full volume and centre pan.
        const int from_song = ch <= p->last_channel && ch < JX_MOD_CHANNELS;
        mod_ch.volume[ch] = from_song ? p->channel_volume[ch] : 128;
        mod_ch.pan[ch] = from_song ? p->channel_pan[ch] : 64;
        mod_ch.flags[ch] = from_song && (p->channel_setting[ch] & 0x20) ? JX_CH_MIXER : 0;
        mod_ch.tremor[ch] = 0x20;
        // No note yet: no portamento target.
        mod_ch.base_frequency[ch] = 0xFFFFFFFFu;
    }
    for (uint32_t v = 0; v < mod.voices; v++) mod_voices.flags[v] = JX_VOICE_FREE | JX_VOICE_RELEASED;
    mod.speed = p->speed ? p->speed : 36;
    mod.countdown = static_cast<int32_t>(mod.speed);
    mod.tick_period = p->tick_period ? p->tick_period : 4800000;
    mod.sample_accumulator = mod.tick_accumulator = 0;
    mod.break_row = mod.jump_order = 0;
    mod.pattern_delay = 0;
    mod.pattern_delay_started = 0;
    mod.loop_row = -1;
    mod.loop_count = 0;
    mod.loop_pending = 0;
    mod.mode1_loop_seen = 0;
    // Zero old units turn the rescaling in the update into a no-op.
    mod.samples_per_unit = mod.ticks_per_unit = 0;
    jx_mod_tick_rate_update();
    mod.mixer_global_volume = p->mixer_global_volume;
    mod.global_volume = mod.next_global_volume = p->global_volume;
    // The mode is the top three bits: 0x40 gives 2. Values outside 1 to 3 are played as mode 3.
    mod.effect_mode = static_cast<uint8_t>(p->flags_c >> 5);
    if (mod.effect_mode < 1 || mod.effect_mode > 3) mod.effect_mode = 3;
    if (mod.effect_mode >= 2) mod.loop_row = 0;
    clear_visited();
    visited_copy = 0;
    mark_row();
    visit_count = delay_visit_count = mod.channels;
}

void jx_mod_set(uint32_t master_volume, uint16_t rate, uint8_t format, uint8_t run_state, uint16_t order, uint16_t row,
                uint16_t separation, uint16_t balance) {
    // A value with all bits set leaves its setting unchanged, and a rate of 0 is ignored too. The
    // order is applied before the row because entering an order starts at row 0, so one call can
    // give both.
    if (master_volume != 0xFFFFFFFFu) mod.master_volume = master_volume;
    if (rate != 0xFFFF && rate != 0) {
        mod.rate = rate;
        jx_mod_tick_rate_update();
    }
    if (format != 0xFF) {
        mod.format = format;
        jx_mod_mixer_format_change();
    }
    if (run_state != 0xFF) mod.run_state = run_state;
    if (order != 0xFFFF && mod.song) {
        // Entering the order skips its skip entries, as playing into it does.
        mod.row = 0;
        mod.order = order;
        const uint8_t running = mod.run_state;
        // The flag is set for the call only, so that enter_order clearing it shows that nothing is
        // playable, even if the song was stopped. The caller's state is then put back, without the
        // running flag in that case.
        mod.run_state |= JX_MOD_RUNNING;
        enter_order();
        if (!(mod.run_state & JX_MOD_RUNNING))
            mod.run_state = static_cast<uint8_t>(running & ~JX_MOD_RUNNING);
        else
            mod.run_state = running;
        // The visited marks start afresh, so the song's end is judged from the new position. A
        // change of row alone keeps the marks already made.
        clear_visited();
        visited_copy = 0;
        mark_row();
    }
    if (row != 0xFFFF && mod.song) {
        mod.row = row < 64 ? row : 0;
        jx_mod_seek();
        mark_row();
    }
    if (separation != 0xFFFF) mod.separation = separation;
    if (balance != 0xFFFF) mod.balance = balance;
}

void jx_mod_song_free(uint32_t slot, JX_POOL *pool) {
    if (slot >= 1 || !song_slots[slot]) return;
    JX_MOD_SONG *song = song_slots[slot];
    // Must come first: mod.song and mod.params would otherwise point into freed memory.
    if (mod.song == song) jx_mod_song_stop(slot);
    jx_pool_free(pool, song->name);
    jx_pool_free(pool, song->params);
    jx_pool_free(pool, song->extra);
    jx_pool_free(pool, song->chain);
    for (uint32_t i = 0; i < song->instrument_count; i++) jx_pool_free(pool, song->instruments[i].data);
    for (uint32_t t = 0; t < song->track_count; t++)
        if (song->tracks[t].channel == 0) jx_pool_free(pool, song->tracks[t].data);
    // The tables go after the loops that read their entries.
    jx_pool_free(pool, song->instruments);
    jx_pool_free(pool, song->tracks);
    jx_pool_free(pool, song);
    song_slots[slot] = nullptr;
}

void jx_mod_status(JX_MOD_STATUS *s) {
    s->run_state = mod.run_state;
    s->order = mod.order;
    s->row = mod.row;
    s->pattern = mod.pattern;
    s->speed = mod.speed;
    // The countdown is signed in the player and is passed on as its unsigned bit pattern.
    s->countdown = static_cast<uint32_t>(mod.countdown);
    s->tick_period = mod.tick_period;
    s->samples_per_unit = mod.samples_per_unit;
    s->ticks_per_unit = mod.ticks_per_unit;
    s->global_volume = mod.global_volume;
    s->mixer_global_volume = mod.mixer_global_volume;
    s->channels = mod.channels;
    s->effect_mode = mod.effect_mode;
}

// The address stays the same for the whole run, but a start or stop replaces the contents and
// frees the buffers behind them.
const JX_MOD_RUNTIME *jx_mod_runtime() { return &runtime; }

// A relaxed atomic read: it gives the current flags but says nothing about the order in which
// other fields were written.
uint8_t jx_mod_run_state() { return mod.run_state.load(std::memory_order_relaxed); }

uint32_t jx_mod_mix_master_volume() { return mod.master_volume; }

uint16_t jx_mod_mix_rate() { return mod.rate; }
