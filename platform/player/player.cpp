/*
 * Answers the multiplex detection call, takes play and stop codes, and counts ticks into a control
 * block in the machine's memory. install() lays out that memory and registers the services; both
 * command routines end in command(). Once the timer runs, tick() raises the counter and, while
 * playing_ is set, asks song_ for a step and stores its position and mark. It then schedules its
 * own successor, so the timer keeps going with or without a playing song.
 */
#include "platform/player/player.h"

namespace pc {

Player::Player(Machine& machine) : machine_(machine), song_(std::make_unique<TimelineSong>()) {}

void Player::install() {
    installed_ = true;
    for (std::uint16_t i = 0; i < player::kBlockSize; ++i) machine_.rawWrite8(at(i).linear(), 0);
    machine_.rawWrite16(player::kIdPointer, player::kBlock.off);
    machine_.rawWrite16(player::kIdPointer + 2, player::kBlock.seg);
    machine_.rawWrite8(player::kId.linear(), std::uint8_t(player::kIdText.size()));
    machine_.copyIn(player::kId + 1, player::kIdText.data(), player::kIdText.size());

    machine_.installService(player::kStackEntry, [this](Machine& m, Regs&) {
        const std::uint16_t code = m.stackArgument();
        command(code);
        // The two bytes are the code word the caller pushed; the register routine has none to
        // drop.
        m.returnFar(2);
    });
    machine_.installService(player::kRegisterEntry, [this](Machine& m, Regs& r) {
        command(r.ax);
        m.returnFar(0);
    });
    machine_.rawWrite16(at(player::block::kStackEntry), player::kStackEntry.off);
    machine_.rawWrite16(at(player::block::kStackEntry + 2), player::kStackEntry.seg);
    machine_.rawWrite16(at(player::block::kRegisterEntry), player::kRegisterEntry.off);
    machine_.rawWrite16(at(player::block::kRegisterEntry + 2), player::kRegisterEntry.seg);

    // Read before our handler replaces it, so that multiplex() can chain requests that are not the
    // detection call.
    previousMultiplex_ = machine_.vector(player::kMultiplexInt);
    machine_.installService(player::kMultiplexHandler, [this](Machine&, Regs& r) { multiplex(r); });
    machine_.setVector(player::kMultiplexInt, player::kMultiplexHandler);
}

void Player::setSong(std::unique_ptr<PlayerSong> song) {
    if (!song) return;
    stop();
    song_ = std::move(song);
}

void Player::multiplex(Regs& r) {
    if (r.ax != player::kRequestAx || r.bx != player::kRequestBx || r.cx != player::kRequestCx) {
        machine_.chain(previousMultiplex_, r);
        return;
    }
    r.ax = 0;
    r.bx = player::kAnswerBx;
    r.cx = player::kAnswerCx;
    r.es = player::kId.seg;
    r.di = player::kId.off;
}

void Player::command(std::uint16_t code) {
    switch (code) {
    case player::kPlay:
        play();
        break;
    case player::kStop:
        stop();
        // The song is silent and rewound; the timer keeps counting.
        if (!timerRunning_) startTimer();
        break;
    default:
        break;  // 2 and every other code: nothing to do
    }
}

void Player::play() {
    stop();
    playing_ = true;
    // Restarts even a running timer, so the first tick comes one full tickLength() after the
    // command.
    startTimer();
}

void Player::stop() {
    playing_ = false;
    song_->rewind();
    if (installed_) machine_.rawWrite8(at(player::block::kSongPosition).linear(), song_->startPosition());
}

void Player::startTimer() {
    if (timerRunning_) machine_.cancel(tickEvent_);
    timerRunning_ = true;
    ++run_;  // a tick already held back by disabled interrupts belongs to the old run
    nextTickAt_ = machine_.now();
    scheduleTick();
}

void Player::scheduleTick() {
    // Ticks follow the song's own clock: one held back by disabled interrupts
    // delays none after it.
    nextTickAt_ += song_->tickLength();
    const std::uint64_t run = run_;
    tickEvent_ = machine_.schedule(nextTickAt_, [this, run] {
        // An event made in run 1 does nothing once play() has started run 2.
        if (run == run_) tick();
    }, true);
}

void Player::tick() {
    const FarPtr ticks = at(player::block::kTicks);
    machine_.rawWrite32(ticks, machine_.rawRead32(ticks) + 1);
    if (!playing_) {
        scheduleTick();
        return;
    }
    const PlayerSong::Step step = song_->tick();
    machine_.rawWrite8(at(player::block::kSongPosition).linear(), step.position);
    // A step without a mark leaves the byte alone, and so does stop(), so a mark stays readable
    // until something overwrites it.
    if (step.mark) machine_.rawWrite8(at(player::block::kMark).linear(), step.mark);
    // Last, because playing the tick may change what tickLength() returns.
    scheduleTick();
}

}  // namespace pc
