// The web page in Debian's chromium, headless: the page's frame logs equal the
// native programs', the playing page shows the program's picture at 4:3, the
// plain messages for a browser without WebAssembly or with sound blocked, and
// no error in any page's console.
//
//   node web_test.cjs SITE NATIVE_LOGS OUT NODE_MODULES
// NATIVE_LOGS holds NAME.log and NAME.status for each headless case (made by
// web/test.sh from the native programs); NATIVE_SHOT is a command that writes
// frame N of the intro as PPM to stdout (see web/test.sh).
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

const [site, nativeDir, outDir, modules] = process.argv.slice(2);
const puppeteer = require(path.join(modules, 'puppeteer-core'));

// A static server for the site on a free port of the loopback address.
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
function serve() {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(site, name === '/' ? 'index.html' : name);
    if (!file.startsWith(path.resolve(site) + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// The headless runs, each against the native run of the same options (both
// bounded in virtual time, as web/test.sh bounds the native ones, except where
// the case is how a run ends by itself: the credits without their Escape end a
// minute after they first look for a key that can no longer come).
const bound = '&stop-after=120';
const headlessCases = [
  { name: 'intro', query: 'program=intro&headless' + bound },
  { name: 'intro-no-mouse', query: 'program=intro&headless&no-mouse' + bound },
  { name: 'credits', query: 'program=credits&headless&press=esc@10' + bound },
  { name: 'credits-no-player', query: 'program=credits&headless&no-player&press=esc@4' + bound },
  { name: 'credits-no-key', query: 'program=credits&headless' },
  { name: 'credits-key-then-none', query: 'program=credits&headless&press=a@1' },
  { name: 'intro-from-12', query: 'program=intro&headless' + bound, hash: '#t=12' },
];

// The native frames of a program: [start, end) of each in seconds, from its log.
function nativeFrames(name) {
  const ends = fs.readFileSync(path.join(nativeDir, `${name}.log`), 'utf8').trim().split('\n')
    .map((l) => Number(l.split(' ')[1]) / 1e6);
  return ends.map((end, i) => ({ number: i, start: i ? ends[i - 1] : 0, end }));
}
// The frame on screen at a moment (as --screenshot Ts picks it).
const frameAt = (frames, t) => frames.find((f) => f.start <= t && t < f.end).number;

// The canvas against the native frame N of a program, pixel for pixel.
function sameAsNative(program, frame, got) {
  const ppm = execFileSync(path.join(__dirname, 'native_frame.sh'), [program, String(frame)],
                           { env: process.env, maxBuffer: 1 << 24, stdio: ['ignore', 'pipe', 'ignore'] });
  // P6 (RGB), or P5 (grey) for a picture without colour.
  const header = ppm.subarray(0, 32).toString('latin1').match(/^P([56])\s+(\d+)\s+(\d+)\s+255\s/);
  if (!header) return false;
  const bytes = ppm.subarray(header[0].length);
  const n = header[1] === '6' ? 3 : 1;
  let same = Number(header[2]) === got.cw && Number(header[3]) === got.ch;
  for (let i = 0, j = 0; same && j < bytes.length; i += 4, j += n)
    same = got.pixels[i] === bytes[j] && got.pixels[i + 1] === bytes[j + n - 1 - (n > 1 ? 1 : 0)] &&
           got.pixels[i + 2] === bytes[j + n - 1];
  return same;
}
const canvasNow = () => {
  const c = document.getElementById('screen');
  const stage = document.getElementById('stage').dataset;
  return { frame: Number(c.dataset.frame), cw: c.width, ch: c.height, position: Number(stage.position),
           length: stage.length, seekMs: Number(stage.seekMs || 0), paused: stage.paused,
           time: document.getElementById('time').textContent,
           pixels: Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data) };
};

let passed = 0;
let failed = 0;
function check(name, ok, detail) {
  if (ok) {
    passed++;
    console.log(`ok: ${name}`);
  } else {
    failed++;
    console.log(`FAILED: ${name}${detail ? ': ' + detail : ''}`);
  }
}

function firstDifference(a, b) {
  const x = a.split('\n');
  const y = b.split('\n');
  for (let i = 0; i < Math.max(x.length, y.length); i++)
    if (x[i] !== y[i]) return `line ${i + 1}: page '${x[i]}', native '${y[i]}'`;
  return '';
}

async function main() {
  const siteBytes = fs.readdirSync(site).reduce((n, f) => n + fs.statSync(path.join(site, f)).size, 0);
  check(`the site is at most 4 MB (${(siteBytes / 1e6).toFixed(2)} MB)`, siteBytes <= 4e6);
  const server = await serve();
  const base = `http://127.0.0.1:${server.address().port}/`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'korvex-chromium-'));
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--autoplay-policy=user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args,
  });
  const problems = [];
  async function open(query, before) {
    const page = await browser.newPage();
    page.on('console', (m) => { if (m.type() === 'error') problems.push(`${query}: console: ${m.text()}`); });
    page.on('pageerror', (e) => problems.push(`${query}: ${e.message}`));
    page.on('requestfailed', (r) => problems.push(`${query}: ${r.url()} failed`));
    if (before) await page.evaluateOnNewDocument(before);
    await page.goto(base + '?' + query);
    return page;
  }
  // Waits until the canvas shows frame N, then reads it.
  async function shows(page, frame, timeout = 20000) {
    await page.waitForFunction((n) => Number(document.getElementById('screen').dataset.frame) === n,
                               { timeout }, frame).catch(() => {});
    return page.evaluate(canvasNow);
  }
  try {
    for (const c of headlessCases) {
      const page = await open(c.query + (c.hash || ''));
      const ended = await page.waitForSelector('#frame-log[data-exit]', { timeout: 120000 })
        .then(() => true).catch(() => false);
      if (!ended) {
        check(`${c.name}: the run ends`, false, 'no exit status after 120 s');
        await page.close();
        continue;
      }
      const got = await page.$eval('#frame-log', (e) => ({ log: e.textContent, exit: e.dataset.exit, ms: e.dataset.ms }));
      const want = fs.readFileSync(path.join(nativeDir, `${c.name}.log`), 'utf8');
      const status = fs.readFileSync(path.join(nativeDir, `${c.name}.status`), 'utf8').trim();
      const lines = want.split('\n').length - 1;
      check(`${c.name}: the frame log equals the native one (${lines} frames)`, got.log === want,
            firstDifference(got.log, want));
      check(`${c.name}: exit status ${status}`, got.exit === status, `page ${got.exit}`);
      if (c.name === 'intro' && lines > 0) {
        const seconds = Number(want.trim().split('\n').pop().split(' ')[1]) / 1e6;
        const ms = Number(got.ms);
        console.log(`figure: the intro headless in the page: ${ms.toFixed(0)} ms for ${seconds.toFixed(2)} s, ` +
                    `${(seconds * 1000 / ms).toFixed(0)}x real time`);
      }
      await page.close();
    }

    // The playing page, 5 s after the start control.
    {
      const page = await open('program=intro');
      await page.setViewport({ width: 1000, height: 700 });
      await page.click('#start');
      await new Promise((r) => setTimeout(r, 5000));
      const shot = path.join(outDir, 'intro-playing.png');
      await page.screenshot({ path: shot });
      const s = await page.evaluate(() => {
        const c = document.getElementById('screen');
        const r = c.getBoundingClientRect();
        const pixels = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        const stage = document.getElementById('stage').dataset;
        return { w: r.width, h: r.height, cw: c.width, ch: c.height, frame: c.dataset.frame,
                 played: Number(stage.soundPlayed || 0), dropped: Number(stage.soundDropped || 0),
                 message: document.getElementById('message').textContent,
                 pixels: Array.from(pixels) };
      });
      check('playing: the picture is 4:3 on the page', s.w > 0 && Math.abs(s.w * 3 - s.h * 4) <= 4,
            `${s.w} x ${s.h}`);
      // Headless chromium plays into a sink of its own; where it cannot, the page says so.
      check('playing: the sound is played through Web Audio', s.played > 0 || /sound/.test(s.message),
            `${s.played} blocks played, ${s.dropped} too late; message '${s.message}'`);
      console.log(`figure: sound blocks in 5 s: ${s.played} played, ${s.dropped} too late`);
      const frame = Number(s.frame);
      check('playing: a frame is shown 5 s in', frame > 0, `frame ${s.frame}`);
      // Paced by the virtual clock: never a frame before its time (a page that
      // ran as fast as it could would be at the end by now).
      const line = fs.readFileSync(path.join(nativeDir, 'intro.log'), 'utf8').split('\n')[frame] || '';
      const at = Number(line.split(' ')[1]) / 1e6;
      check('playing: the frame shown 5 s in is not ahead of its time', at > 0 && at <= 5.1,
            `frame ${frame} ends at ${at} s`);
      if (frame > 0) {
        const ppm = execFileSync(path.join(__dirname, 'native_frame.sh'), ['intro', String(frame)],
                                 { env: process.env, maxBuffer: 1 << 24 });
        // P6\nW H\n255\n then RGB bytes.
        const header = ppm.subarray(0, 32).toString('latin1').match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
        const rgb = ppm.subarray(header[0].length);
        let same = Number(header[1]) === s.cw && Number(header[2]) === s.ch;
        for (let i = 0, j = 0; same && j < rgb.length; i += 4, j += 3)
          same = s.pixels[i] === rgb[j] && s.pixels[i + 1] === rgb[j + 1] && s.pixels[i + 2] === rgb[j + 2];
        check(`playing: the canvas holds the native frame ${frame} (${s.cw} x ${s.ch})`, same);
      }
      // The fullscreen control: the picture alone, still 4:3.
      await page.click('#fullscreen');
      await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 5000 }).catch(() => {});
      const full = await page.evaluate(() => {
        const r = document.getElementById('screen').getBoundingClientRect();
        return { element: document.fullscreenElement && document.fullscreenElement.id, w: r.width, h: r.height };
      });
      check('playing: fullscreen shows the stage at 4:3',
            full.element === 'stage' && full.w > 0 && Math.abs(full.w * 3 - full.h * 4) <= 4,
            `${full.element}: ${full.w} x ${full.h}`);
      await page.close();
    }

    // Moments: #t= opens the page at the native frame of its moment, the seek
    // bar and the keys go there, back and forward, and a copied link opens there.
    const intro = nativeFrames('intro');
    {
      const page = await open('program=intro#t=12.5');
      await page.setViewport({ width: 1280, height: 720 });
      let want = frameAt(intro, 12.5);
      let got = await shows(page, want);
      check(`#t=12.5 opens the intro at frame ${want}, the native frame of 12.5 s`,
            got.frame === want && sameAsNative('intro', want, got), `frame ${got.frame}`);
      const last = intro[intro.length - 1].end;
      check(`the seek bar knows the intro's length (${last.toFixed(2)} s)`,
            Math.abs(Number(got.length) - last) < 0.05 && / \/ 0:25\.\d/.test(got.time),
            `length ${got.length}, time '${got.time}'`);
      for (const t of [20.25, 3.0, 25.0, 0.0]) {
        want = frameAt(intro, t);
        await page.$eval('#seek', (bar, v) => {
          bar.value = String(v);
          bar.dispatchEvent(new Event('change'));
        }, t);
        got = await shows(page, want);
        check(`the seek bar to ${t} s shows the native frame ${want}`, got.frame === want && sameAsNative('intro', want, got),
              `frame ${got.frame}`);
        console.log(`figure: the page's seek to ${t} s (${t < 12.5 ? 'back, from power-on' : 'forward'} while paused): ` +
                    `${got.seekMs.toFixed(0)} ms`);
        check(`the page's seek to ${t} s takes at most 0.5 s`, got.seekMs > 0 && got.seekMs <= 500, `${got.seekMs} ms`);
      }
      // Keys of the page: 10 s forward, 5 s back, a frame back and forward.
      for (const [key, t] of [['KeyL', 10], ['ArrowLeft', 5], ['ArrowRight', 10]]) {
        await page.keyboard.press(key);
        want = frameAt(intro, t);
        got = await shows(page, want);
        check(`the key ${key} goes to ${t} s: frame ${want}`, got.frame === want, `frame ${got.frame}`);
      }
      await page.keyboard.press('Comma');
      got = await shows(page, want - 1);
      check(`',' shows one frame back: ${want - 1}`, got.frame === want - 1 && sameAsNative('intro', want - 1, got),
            `frame ${got.frame}`);
      await page.keyboard.press('Period');
      got = await shows(page, want);
      check(`'.' shows one frame forward: ${want}`, got.frame === want, `frame ${got.frame}`);
      check('paused until the show is started', got.paused === 'true', got.paused);
      // The link to this moment opens a page at the same frame.
      await page.click('#copy-link');
      const link = await page.$eval('#copy-link', (b) => b.dataset.link || '');
      check('the link control gives a link with #t=', /#t=\d+\.\d{3}$/.test(link), link);
      await page.close();
      if (link) {
        const again = await browser.newPage();
        again.on('pageerror', (e) => problems.push(`link: ${e.message}`));
        await again.goto(link);
        got = await shows(again, want);
        check(`the copied link opens frame ${want}`, got.frame === want, `frame ${got.frame}`);
        await again.close();
      }
    }
    {
      const credits = nativeFrames('credits');
      const page = await open('program=credits#t=7.5');
      const want = frameAt(credits, 7.5);
      const got = await shows(page, want);
      check(`#t=7.5 opens the credits at frame ${want}, the native frame of 7.5 s`,
            got.frame === want && sameAsNative('credits', want, got), `frame ${got.frame}`);
      check('the credits have no length: they wait for Escape', got.length === '' && !/\//.test(got.time),
            `length '${got.length}', time '${got.time}'`);
      await page.close();
    }
    // A seek while playing: the first frame after it is the native frame of the moment.
    {
      const page = await open('program=intro');
      await page.click('#start');
      await page.waitForFunction(() => Number(document.getElementById('screen').dataset.frame) > 60, { timeout: 20000 });
      await page.evaluate(() => { location.hash = 't=18.4'; });
      const want = frameAt(intro, 18.4);
      await page.waitForFunction((n) => Number(document.getElementById('screen').dataset.frame) >= n,
                                 { timeout: 20000 }, want).catch(() => {});
      const got = await page.evaluate(() => ({ first: Number(document.getElementById('stage').dataset.seekFrame),
                                               ms: Number(document.getElementById('stage').dataset.seekMs),
                                               paused: document.getElementById('stage').dataset.paused }));
      check(`playing: a seek to 18.4 s shows frame ${want} first and plays on`, got.first === want && got.paused === 'false',
            `first ${got.first}, paused ${got.paused}`);
      console.log(`figure: the page's seek forward to 18.4 s while playing: ${got.ms.toFixed(0)} ms`);
      await page.evaluate(() => { location.hash = 't=2'; });
      await page.waitForFunction((n) => Number(document.getElementById('stage').dataset.seekFrame) === n,
                                 { timeout: 20000 }, frameAt(intro, 2)).catch(() => {});
      const back = await page.evaluate(() => Number(document.getElementById('stage').dataset.seekMs));
      console.log(`figure: the page's seek back to 2 s while playing (from power-on): ${back.toFixed(0)} ms`);
      check('playing: the seek back takes at most 0.5 s', back > 0 && back <= 500, `${back} ms`);
      await page.close();
    }

    // The page fits the window at common sizes: picture, controls and messages in view, nothing scrolls.
    for (const [width, height, touch] of [[1280, 720], [1280, 960], [1920, 1080], [390, 844, true]]) {
      for (const program of ['intro', 'credits']) {
        const page = await open(`program=${program}`);
        await page.setViewport({ width, height, hasTouch: !!touch, isMobile: !!touch });
        await page.waitForFunction(() => document.getElementById('screen').dataset.frame !== undefined, { timeout: 20000 });
        await page.evaluate(() => { document.getElementById('message').textContent = 'A message of the page'; });
        const out = await page.evaluate(() => {
          const w = innerWidth, h = innerHeight;
          const ids = ['screen', 'start', 'message', 'controls', 'play', 'restart', 'mute', 'seek', 'time', 'copy-link',
                       'fullscreen', 'keys-button'];
          if (!document.getElementById('esc').hidden) ids.push('esc');
          const outside = ids.filter((id) => {
            const r = document.getElementById(id).getBoundingClientRect();
            return !(r.width > 0 && r.height > 0 && r.left >= 0 && r.top >= 0 && r.right <= w + 0.5 && r.bottom <= h + 0.5);
          });
          const s = document.getElementById('screen').getBoundingClientRect();
          const m = document.getElementById('message').getBoundingClientRect();
          const over = m.top >= s.top - 1 && m.bottom <= s.bottom + 1;
          const e = document.scrollingElement;
          return { outside, scrolls: e.scrollHeight > h || e.scrollWidth > w, ratio: s.width / s.height, over,
                   share: (s.width * s.height) / (w * h) };
        });
        check(`${width}x${height} ${program}: everything in view, nothing scrolls, the message over the picture`,
              out.outside.length === 0 && !out.scrolls && Math.abs(out.ratio - 4 / 3) < 0.01 && out.over,
              JSON.stringify(out));
        if (touch && program === 'credits') {
          // Touch: tap to start, and the Esc control ends the credits.
          await page.tap('#start');
          await page.waitForFunction(() => Number(document.getElementById('screen').dataset.frame) > 30, { timeout: 20000 });
          await page.tap('#esc');
          const exit = await page.waitForSelector('#frame-log[data-exit]', { timeout: 20000 })
            .then(() => page.$eval('#frame-log', (x) => x.dataset.exit)).catch(() => 'none');
          check('touch: the Esc control ends the credits', exit === '0', `exit ${exit}`);
        }
        await page.close();
      }
    }
    // The headless view: its frame log and status in view.
    {
      const page = await open('program=credits&headless&press=esc@3');
      await page.setViewport({ width: 1280, height: 720 });
      await page.waitForSelector('#frame-log[data-exit]', { timeout: 60000 });
      const out = await page.evaluate(() => {
        const inView = (id) => {
          const r = document.getElementById(id).getBoundingClientRect();
          return r.width > 0 && r.height > 20 && r.top >= 0 && r.bottom <= innerHeight && r.right <= innerWidth;
        };
        const e = document.scrollingElement;
        return { log: inView('frame-log'), message: inView('message'), scrolls: e.scrollHeight > innerHeight,
                 text: document.getElementById('message').textContent };
      });
      check('headless: the frame log and the status are in view', out.log && out.message && !out.scrolls &&
            /status 0/.test(out.text), JSON.stringify(out));
      await page.close();
    }

    // A bad option in the address: the run ends at once with status 2 and says why.
    {
      const page = await open('program=intro&headless&press=nokey@1');
      await page.waitForSelector('#frame-log[data-exit]', { timeout: 30000 });
      const got = await page.evaluate(() => ({ exit: document.getElementById('frame-log').dataset.exit,
                                               err: document.getElementById('stderr').textContent }));
      check('a bad press: exit status 2 and a message', got.exit === '2' && /unknown key/.test(got.err),
            `exit ${got.exit}, '${got.err}'`);
      await page.close();
    }

    // Keys reach the PC: Escape ends the playing credits.
    {
      const page = await open('program=credits');
      await page.click('#start');
      await page.waitForFunction(() => Number(document.getElementById('screen').dataset.frame) > 30,
                                 { timeout: 30000 });
      await page.keyboard.press('Escape', { delay: 150 });  // held as a hand holds it
      const exit = await page.waitForSelector('#frame-log[data-exit]', { timeout: 30000 })
        .then(() => page.$eval('#frame-log', (e) => e.dataset.exit)).catch(() => 'none');
      check('playing: Escape ends the credits', exit === '0', `exit ${exit}`);
      await page.close();
    }

    // Plain messages where the page cannot play as meant.
    const messages = [
      { name: 'an unknown program', query: 'program=nothing', start: false, text: /no program "nothing"/ },
      { name: 'a bad option on the playing page', query: 'program=intro&press=nokey@1', start: true,
        text: /did not start: intro: --press: bad value 'nokey@1' \(unknown key/ },
      { name: 'a bad option headless', query: 'program=credits&headless&stop-after=0x10', start: false,
        text: /did not start: credits: --stop-after: bad value '0x10'/ },
      { name: 'no WebAssembly', before: () => { delete window.WebAssembly; }, start: false, text: /WebAssembly/ },
      { name: 'sound blocked', start: true, text: /blocks the sound/,
        before: () => {
          window.AudioContext = class {
            get state() { return 'suspended'; }
            resume() { return new Promise(() => {}); }
          };
        } },
    ];
    for (const m of messages) {
      const page = await open(m.query || 'program=credits', m.before);
      if (m.start) await page.click('#start');
      await page.waitForFunction((re) => new RegExp(re).test(document.getElementById('message').textContent),
                                 { timeout: 10000 }, m.text.source).catch(() => {});
      const text = await page.$eval('#message', (e) => e.textContent);
      check(`${m.name}: a plain message`, m.text.test(text), `message '${text}'`);
      await page.close();
    }
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  check('no error in the pages\' consoles', problems.length === 0, problems.join('; '));
  console.log(`web: ${passed} passed, ${failed} failed`);
  process.exitCode = failed ? 1 : 0;
}

main().catch((e) => {
  console.error(e);
  console.log(`web: ${passed} passed, ${failed + 1} failed`);
  process.exitCode = 1;
});
