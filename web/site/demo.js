// The page around a program: it loads PROGRAM.js (Emscripten's output), hands
// it the options from the address, and is the program's host: it shows the
// frames when the virtual clock says, plays the sound through Web Audio, and
// passes keys and the pointer to the PC. It plays the show like a video: play
// and pause, a seek bar, a link to the moment shown.
//
//   ?program=intro|credits        which program (the intro if none)
//   &headless                     as fast as possible; the frame log goes into
//                                 <pre id="frame-log">, the exit status into
//                                 its data-exit attribute
//   &press=KEY@S[+HOLD]           as --press (repeatable); &no-player, &no-mouse,
//   &console=screen|stdout, &stop-after=S as the options of the same names
//   #t=SECONDS                    the moment the show opens at (--start-at),
//                                 also #t=M:SS.S and #t=npt:SECONDS
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const params = new URLSearchParams(location.search);
  const program = params.get('program') || 'intro';
  const headless = params.has('headless');
  const canvas = $('screen');
  const context2d = canvas.getContext('2d');

  function say(text) { $('message').textContent = text; }

  if (program !== 'intro' && program !== 'credits') {
    say(`There is no program "${program}" here: try the intro or the credits.`);
    return;
  }
  document.title = `Korvex ${program}`;
  if (headless) {
    document.body.classList.add('headless');
    $('stage').prepend($('notes'));  // the status above the frame log
  }
  $('hint').textContent = program === 'credits' ? 'Escape ends the credits.' : '';
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    say('This browser does not run WebAssembly, so the demo cannot play here.');
    return;
  }

  // The moment of a media fragment: #t=12.5, #t=npt:12.5, #t=1:02.5 (an end after a comma is ignored).
  function momentOf(hash) {
    const m = /(?:^#|&)t=(?:npt:)?([0-9:.]+)/.exec(hash);
    if (!m) return 0;
    let seconds = 0;
    for (const part of m[1].split(',')[0].split(':')) {
      if (!/^\d+(\.\d*)?$/.test(part)) return 0;
      seconds = seconds * 60 + Number(part);
    }
    return Number.isFinite(seconds) ? seconds : 0;
  }
  // Seconds as the options take them: plain decimal, at most six decimals.
  const optionSeconds = (s) => String(Math.round(s * 1e6) / 1e6);
  const startAt = momentOf(location.hash);

  // The options of the native programs, from the address.
  const args = [];
  if (headless) args.push('--headless');
  for (const p of params.getAll('press')) args.push('--press', p);
  if (params.has('no-player')) args.push('--no-player');
  if (params.has('no-mouse')) args.push('--no-mouse');
  if (params.has('console')) args.push('--console', params.get('console'));
  if (params.has('stop-after')) args.push('--stop-after', params.get('stop-after'));
  if (startAt > 0) args.push('--start-at', optionSeconds(startAt));
  // The page has no terminal: a headless run is redirected, as in a test.
  if (headless && !params.has('console')) args.push('--console', 'stdout');

  // ---- The clock: the sound's when it plays, else the page's; it stands
  // still while the show is paused. Times are the page's clock in seconds.
  let audio = null;
  let gain = null;
  let muted = false;
  let paused = true;
  let pausedAt = 0;  // the clock while paused
  let offset = 0;    // source time minus the clock while playing
  const source = () => (audio ? audio.currentTime : performance.now() / 1000);
  const clock = () => (paused ? pausedAt : source() - offset);
  let wall0 = 0;  // the clock at virtual time 0
  function setPaused(on) {
    if (on === paused) return;
    if (on) {
      pausedAt = clock();
      paused = true;
      if (audio) audio.suspend();
    } else {
      paused = false;
      if (audio) audio.resume();
      offset = source() - pausedAt;
    }
    updateControls();
  }
  // The sound's source takes over the clock where it stands.
  function useAudio(ctx) {
    const now = clock();
    audio = ctx;
    gain = audio.createGain();
    gain.gain.value = muted ? 0 : 1;
    gain.connect(audio.destination);
    if (paused) { pausedAt = now; audio.suspend(); } else offset = source() - now;
  }

  // ---- The show's position: seeks the page asks for, and what is shown.
  let length = null;      // virtual seconds, when the program ends by itself
  let furthest = 0;       // the furthest moment seen (the seek bar's end without a length)
  let pendingSeek = null; // asked for, not yet taken by the program
  let seeking = startAt > 0;  // until the program says the show goes on from the moment
  let seekTarget = startAt;
  let seekAskedAt = 0;    // performance.now() of the last seek, for its figure
  let shown = null;       // the frame on the canvas: {number, start, end}
  let ended = false;
  let showNext = false;   // the next frame is the first of a moment: shown at once
  const frames = [];
  const sources = new Set();  // sound blocks scheduled, stopped by a seek

  const position = () => {
    // From a seek the moment stands until the clock reaches it (a lead later).
    if (seeking) return seekTarget;
    const t = Math.max(seekTarget, clock() - wall0);
    return length === null ? t : Math.min(t, length);
  };

  function seek(t) {
    if (!Number.isFinite(t)) return;
    const end = length === null ? Infinity : Math.max(0, length - 0.001);
    t = Math.max(0, Math.min(t, end));
    pendingSeek = t;
    seekTarget = t;
    seeking = true;
    seekAskedAt = performance.now();
    frames.length = 0;
    for (const s of sources) { try { s.stop(); } catch (e) { /* not started */ } }
    sources.clear();
    if (ended) { ended = false; say(''); }
    updateControls();
  }
  // One frame back or forward, paused: forward from the frames waiting when there are.
  function step(dir) {
    setPaused(true);
    if (!shown) return;
    if (dir > 0 && !seeking && frames.length) {
      pausedAt = wall0 + frames[0].end;
      return;
    }
    seek(dir > 0 ? shown.end + 1e-6 : shown.start - 2e-6);
  }

  // ---- Frames wait in order until their time comes; each display refresh
  // shows the newest that is due.
  function draw(f) {
    if (canvas.width !== f.image.width || canvas.height !== f.image.height) {
      canvas.width = f.image.width;
      canvas.height = f.image.height;
    }
    context2d.putImageData(f.image, 0, 0);
    canvas.dataset.frame = String(f.number);
    shown = { number: f.number, start: f.start, end: f.end };
    furthest = Math.max(furthest, f.end);
  }
  function showDue() {
    const t = clock() - wall0;
    let due = null;
    while (frames.length && (frames[0].now || frames[0].end <= t)) due = frames.shift();
    if (due) draw(due);
    updateTime();
    requestAnimationFrame(showDue);
  }

  // ---- The controls.
  const clockText = (s) => {
    const m = Math.floor(s / 60);
    const rest = s - 60 * m;
    return `${m}:${rest < 10 ? '0' : ''}${rest.toFixed(1)}`;
  };
  let dragging = false;
  function updateTime() {
    const p = position();
    const bar = $('seek');
    const end = length !== null ? length : Math.max(furthest, p, 1);
    if (Number(bar.max) !== end) bar.max = String(end);
    if (!dragging) bar.value = String(p);
    const text = length !== null ? `${clockText(p)} / ${clockText(length)}` : clockText(p);
    if ($('time').textContent !== text) $('time').textContent = text;
    $('stage').dataset.position = p.toFixed(3);
  }
  function updateControls() {
    const play = $('play');
    const playing = !paused && !ended;
    play.classList.toggle('playing', playing);
    play.title = playing ? 'Pause (Space)' : 'Play (Space)';
    play.setAttribute('aria-label', playing ? 'Pause' : 'Play');
    const mute = $('mute');
    mute.setAttribute('aria-pressed', String(muted));
    mute.title = muted ? 'Sound on (M)' : 'Sound off (M)';
    $('stage').dataset.paused = String(paused);
  }
  function setMuted(on) {
    muted = on;
    if (gain) gain.gain.value = muted ? 0 : 1;
    updateControls();
  }
  function toggleFullscreen() {
    const stage = $('stage');
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => say('This browser refused fullscreen.'));
  }
  // The link to the moment shown: the middle of the frame on the canvas, which
  // opens the page at exactly that frame.
  function linkHere() {
    const t = shown ? (shown.start + shown.end) / 2 : position();
    const url = new URL(location.href);
    url.hash = `t=${t.toFixed(3)}`;
    return url.href;
  }
  async function copyLink() {
    const link = linkHere();
    $('copy-link').dataset.link = link;
    try {
      await navigator.clipboard.writeText(link);
      say(`Link copied: ${link}`);
    } catch (e) {
      say(`A link to this moment: ${link}`);
    }
  }

  // ---- Input for the PC, taken by the program at its frame ends.
  const input = [];
  const keys = {};  // PC key name -> {scan, ascii}
  let started = false;  // keys reach the PC after the start control
  function keyNameOf(code) {
    if (/^Key[A-Z]$/.test(code)) return code.slice(3).toLowerCase();
    if (/^Digit[0-9]$/.test(code)) return code.slice(5);
    if (/^F([1-9]|10)$/.test(code)) return code.toLowerCase();
    return {
      Escape: 'esc', Enter: 'enter', NumpadEnter: 'enter', Space: 'space', Tab: 'tab',
      Backspace: 'backspace', ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right',
    }[code];
  }
  // The page's own keys, as video players have them; they never reach the PC.
  const shortcuts = {
    Space: () => togglePlay(), KeyK: () => togglePlay(),
    ArrowLeft: () => seek(position() - 5), ArrowRight: () => seek(position() + 5),
    KeyJ: () => seek(position() - 10), KeyL: () => seek(position() + 10),
    Comma: () => step(-1), Period: () => step(1),
    Home: () => seek(0), Digit0: () => seek(0), Numpad0: () => seek(0),
    KeyM: () => setMuted(!muted), KeyF: () => toggleFullscreen(),
    Slash: () => toggleKeys(),
  };
  function pcKey(name, make) {
    const key = keys[name];
    if (key) input.push((1 << 24) | ((make ? 1 : 0) << 16) | (key.ascii << 8) | key.scan);
  }
  function onKey(e, make) {
    if (e.ctrlKey || e.altKey || e.metaKey) return;
    if (e.target && e.target.closest && e.target.closest('button, input') && (e.code === 'Space' || e.code === 'Enter'))
      return;  // the control's own
    const shortcut = shortcuts[e.code] || (e.key === '?' ? shortcuts.Slash : null);
    if (shortcut) {
      e.preventDefault();
      if (make && !e.repeat) shortcut();
      return;
    }
    if (!started) return;
    const key = keys[keyNameOf(e.code)];
    if (!key) return;
    e.preventDefault();
    let ascii = key.ascii;
    if (ascii && e.key.length === 1 && e.key.charCodeAt(0) < 128) ascii = e.key.charCodeAt(0);
    input.push((1 << 24) | ((make ? 1 : 0) << 16) | (ascii << 8) | key.scan);
  }
  function onPointer(e) {
    const r = canvas.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0) return;
    const at = (v, size, n) => Math.min(n - 1, Math.max(0, Math.floor((v + 0.5) * n / size)));
    input.push((2 << 24) | (at(e.clientX - r.left, r.width, 640) << 8) | at(e.clientY - r.top, r.height, 200));
  }

  // ---- Sound: each block of the PC's sound output is played at its virtual time.
  function playSound(start, samples, count) {
    if (!audio || seeking) return;
    const buffer = audio.createBuffer(2, count, 44100);
    const left = buffer.getChannelData(0);
    const right = buffer.getChannelData(1);
    for (let i = 0; i < count; i++) {
      left[i] = samples[2 * i] / 32768;
      right[i] = samples[2 * i + 1] / 32768;
    }
    const at = wall0 + start + offset;  // on the sound's clock
    const late = audio.currentTime - at;
    const stage = $('stage').dataset;
    if (late >= buffer.duration) {  // too late to be heard in step
      stage.soundDropped = String(Number(stage.soundDropped || 0) + 1);
      return;
    }
    stage.soundPlayed = String(Number(stage.soundPlayed || 0) + 1);
    const node = audio.createBufferSource();
    node.buffer = buffer;
    node.connect(gain);
    sources.add(node);
    node.onended = () => sources.delete(node);
    if (late > 0) node.start(audio.currentTime, late); else node.start(at);
  }

  let startedAt = 0;
  const host = {
    clock,
    startClock(at) { wall0 = at; },
    frame(rgba, width, height, start, end, number) {
      if (seeking) return;  // of the moment before the seek
      // A page that is not drawn (a hidden tab) keeps only the newest frames.
      if (frames.length >= 32) frames.shift();
      const f = { image: new ImageData(new Uint8ClampedArray(rgba), width, height), start, end, number };
      // The first frame of a moment is shown at once, paused or not.
      if (!shown || showNext) { f.now = true; showNext = false; }
      frames.push(f);
      if (f.now) {
        frames.length = 0;
        draw(f);
        const stage = $('stage').dataset;
        if (seekAskedAt) {
          stage.seekMs = (performance.now() - seekAskedAt).toFixed(1);
          stage.seekFrame = String(number);
          seekAskedAt = 0;
        }
      }
    },
    sound: playSound,
    input() { return input.length ? input.shift() : -1; },
    keyName(name, scan, ascii) { keys[name] = { scan, ascii }; },
    seek() {
      if (pendingSeek === null) return -1;
      const t = pendingSeek;
      pendingSeek = null;
      return t;
    },
    seeked(at) {
      if (pendingSeek !== null) return;  // a newer seek waits
      seeking = false;
      showNext = true;
      seekTarget = at;
      frames.length = 0;
    },
    length(seconds) {
      length = seconds >= 0 ? seconds : null;
      $('stage').dataset.length = length === null ? '' : String(length);
    },
    finish(status, frameLog) {
      ended = true;
      const ms = performance.now() - startedAt;
      const log = $('frame-log');
      if (frameLog !== null) log.textContent = frameLog;
      log.dataset.ms = ms.toFixed(1);
      log.dataset.exit = String(status);
      // A bad option (status 2): its one line, where the person looks.
      const said = $('stderr').textContent.trim().split('\n').pop();
      if (status === 2 && said) say(`The ${program} did not start: ${said}`);
      else if (headless) say(`The ${program} ended with status ${status} after ${(ms / 1000).toFixed(2)} s.`);
      else say(`The ${program} has ended: play or seek to see it again.`);
      updateControls();
    },
  };
  const append = (id) => (text) => { $(id).textContent += text + '\n'; };

  function togglePlay() {
    if (!started) { begin(); return; }
    if (ended) { seek(0); setPaused(false); return; }
    setPaused(!paused);
  }
  function toggleKeys() {
    const panel = $('keys');
    panel.hidden = !panel.hidden;
    $('keys-button').setAttribute('aria-expanded', String(!panel.hidden));
  }

  function load() {
    const script = document.createElement('script');
    script.src = `${program}.js`;
    script.onerror = () => say(`The program ${program}.js could not be loaded.`);
    script.onload = () => {
      startedAt = performance.now();
      korvexProgram({
        arguments: args,
        demoHost: host,
        print: append('stdout'),
        printErr: append('stderr'),
        onAbort: (what) => say(`The ${program} stopped on an error: ${what}`),
      }).catch((e) => say(`The ${program} could not start: ${e}`));
      if (!headless) requestAnimationFrame(showDue);
    };
    document.body.appendChild(script);
  }

  if (headless) {
    say(`The ${program} runs headless…`);
    load();
    return;
  }

  // The show loads at once and stands at its moment; browsers allow sound only
  // after a gesture, and the start control (or any play control) is that gesture.
  async function begin() {
    if (started) return;
    started = true;
    $('start').hidden = true;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
      say('This browser has no Web Audio: the demo plays without sound.');
    } else {
      try {
        const ctx = new Context();
        await Promise.race([ctx.resume(), new Promise((resolve) => setTimeout(resolve, 1000))]);
        if (ctx.state === 'running') useAudio(ctx);
        else say('The browser blocks the sound: the demo plays without it.');
      } catch (e) {
        say('The browser blocks the sound: the demo plays without it.');
      }
    }
    setPaused(false);
  }
  const start = $('start');
  start.hidden = false;
  start.addEventListener('click', begin);
  canvas.addEventListener('click', () => { if (!started) begin(); });
  window.addEventListener('keydown', (e) => onKey(e, true));
  window.addEventListener('keyup', (e) => onKey(e, false));
  canvas.addEventListener('pointermove', onPointer);
  canvas.addEventListener('pointerdown', onPointer);
  window.addEventListener('hashchange', () => seek(momentOf(location.hash)));

  $('play').addEventListener('click', togglePlay);
  $('restart').addEventListener('click', () => seek(0));
  $('mute').addEventListener('click', () => setMuted(!muted));
  $('fullscreen').addEventListener('click', toggleFullscreen);
  $('copy-link').addEventListener('click', copyLink);
  $('keys-button').addEventListener('click', toggleKeys);
  const bar = $('seek');
  bar.addEventListener('input', () => { dragging = true; seek(Number(bar.value)); });
  bar.addEventListener('change', () => { dragging = false; seek(Number(bar.value)); });
  if (program === 'credits') {
    // Escape held as a hand holds it: the credits look at the key once a frame.
    const esc = $('esc');
    esc.hidden = false;
    esc.addEventListener('click', () => {
      pcKey('esc', true);
      setTimeout(() => pcKey('esc', false), 150);
    });
  }
  updateControls();
  load();
})();
