// The page around a program: it loads PROGRAM.js (Emscripten's output), hands
// it the options from the address, and is the program's host: it shows the
// frames when the virtual clock says, plays the sound through Web Audio, and
// passes keys and the pointer to the PC.
//
//   ?program=intro|credits        which program (the intro if none)
//   &headless                     as fast as possible; the frame log goes into
//                                 <pre id="frame-log">, the exit status into
//                                 its data-exit attribute
//   &press=KEY@S[+HOLD]           as --press (repeatable); &no-player, &no-mouse,
//   &console=screen|stdout, &stop-after=S as the options of the same names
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
  $('hint').textContent = program === 'credits' ? 'Escape ends the credits.' : '';
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    say('This browser does not run WebAssembly, so the demo cannot play here.');
    return;
  }

  // The options of the native programs, from the address.
  const args = [];
  if (headless) args.push('--headless');
  for (const p of params.getAll('press')) args.push('--press', p);
  if (params.has('no-player')) args.push('--no-player');
  if (params.has('no-mouse')) args.push('--no-mouse');
  if (params.has('console')) args.push('--console', params.get('console'));
  if (params.has('stop-after')) args.push('--stop-after', params.get('stop-after'));
  // The page has no terminal: a headless run is redirected, as in a test.
  if (headless && !params.has('console')) args.push('--console', 'stdout');

  // ---- The clock: the sound's when it plays, else the page's.
  let audio = null;
  const clock = () => (audio ? audio.currentTime : performance.now() / 1000);
  let wall0 = 0;  // the clock at virtual time 0

  // ---- Frames wait in order until their time comes; each display refresh
  // shows the newest that is due.
  const frames = [];
  function showDue() {
    const t = clock() - wall0;
    let due = null;
    while (frames.length && frames[0].end <= t) due = frames.shift();
    if (due) {
      if (canvas.width !== due.image.width || canvas.height !== due.image.height) {
        canvas.width = due.image.width;
        canvas.height = due.image.height;
      }
      context2d.putImageData(due.image, 0, 0);
      canvas.dataset.frame = String(due.number);
    }
    if (!finished || frames.length) requestAnimationFrame(showDue);
  }

  // ---- Input for the PC, taken by the program at its frame ends.
  const input = [];
  const keys = {};  // PC key name -> {scan, ascii}
  function keyNameOf(code) {
    if (/^Key[A-Z]$/.test(code)) return code.slice(3).toLowerCase();
    if (/^Digit[0-9]$/.test(code)) return code.slice(5);
    if (/^F([1-9]|10)$/.test(code)) return code.toLowerCase();
    return {
      Escape: 'esc', Enter: 'enter', NumpadEnter: 'enter', Space: 'space', Tab: 'tab',
      Backspace: 'backspace', ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right',
    }[code];
  }
  function onKey(e, make) {
    if (e.ctrlKey || e.altKey || e.metaKey) return;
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
    if (!audio) return;
    const buffer = audio.createBuffer(2, count, 44100);
    const left = buffer.getChannelData(0);
    const right = buffer.getChannelData(1);
    for (let i = 0; i < count; i++) {
      left[i] = samples[2 * i] / 32768;
      right[i] = samples[2 * i + 1] / 32768;
    }
    const at = wall0 + start;
    const late = audio.currentTime - at;
    const stage = $('stage').dataset;
    if (late >= buffer.duration) {  // too late to be heard in step
      stage.soundDropped = String(Number(stage.soundDropped || 0) + 1);
      return;
    }
    stage.soundPlayed = String(Number(stage.soundPlayed || 0) + 1);
    const source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.destination);
    if (late > 0) source.start(audio.currentTime, late); else source.start(at);
  }

  let finished = false;
  let startedAt = 0;
  const host = {
    clock,
    startClock(at) { wall0 = at; },
    frame(rgba, width, height, end, number) {
      // A page that is not drawn (a hidden tab) keeps only the newest frames.
      if (frames.length >= 32) frames.shift();
      frames.push({ image: new ImageData(new Uint8ClampedArray(rgba), width, height), end, number });
    },
    sound: playSound,
    input() { return input.length ? input.shift() : -1; },
    keyName(name, scan, ascii) { keys[name] = { scan, ascii }; },
    finish(status, frameLog) {
      finished = true;
      const ms = performance.now() - startedAt;
      const log = $('frame-log');
      if (frameLog !== null) log.textContent = frameLog;
      log.dataset.ms = ms.toFixed(1);
      log.dataset.exit = String(status);
      // A bad option (status 2): its one line, where the person looks.
      const said = $('stderr').textContent.trim().split('\n').pop();
      if (status === 2 && said) say(`The ${program} did not start: ${said}`);
      else if (headless) say(`The ${program} ended with status ${status} after ${(ms / 1000).toFixed(2)} s.`);
      else say(`The ${program} has ended.` + (program === 'intro' ? ' Reload the page to see it again.' : ''));
    },
  };
  const append = (id) => (text) => { $(id).textContent += text + '\n'; };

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

  $('fullscreen').addEventListener('click', () => {
    const stage = $('stage');
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => say('This browser refused fullscreen.'));
  });

  if (headless) {
    say(`The ${program} runs headless…`);
    load();
    return;
  }

  // Browsers allow sound only after a gesture: the start control is that gesture.
  const start = $('start');
  start.hidden = false;
  start.addEventListener('click', async () => {
    start.hidden = true;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
      say('This browser has no Web Audio: the demo plays without sound.');
    } else {
      try {
        const ctx = new Context();
        await Promise.race([ctx.resume(), new Promise((resolve) => setTimeout(resolve, 1000))]);
        if (ctx.state === 'running') audio = ctx;
        else say('The browser blocks the sound: the demo plays without it.');
      } catch (e) {
        say('The browser blocks the sound: the demo plays without it.');
      }
    }
    window.addEventListener('keydown', (e) => onKey(e, true));
    window.addEventListener('keyup', (e) => onKey(e, false));
    canvas.addEventListener('pointermove', onPointer);
    load();
  }, { once: true });
})();
