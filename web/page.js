// The page around the WebAssembly demo: loads it with a progress figure,
// starts it, shows its frames sharp at any size and gives it the window
// player's controls (keys, a control bar with a timeline, touch).
//
// URL options:
//   ?autoplay     start at once instead of on a click (not when the system
//                 asks for reduced motion)
//   ?pause-at=N   pause when frame N is on the screen
//   ?start-at=N   fast-forward (no pacing, nothing shown) to frame N, then play
//   ?square       square pixels (16:10) instead of the 4:3 monitor's shape
//   ?checksums    headless: run on the virtual clock and collect one checksum
//                 line per frame, the same lines as the native --checksums
//
// The controls call the module's exported browser_* functions. A control
// whose function this build of the module lacks stays disabled.
//
// window.demo holds the state for anyone who looks (the browser test does).
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const screenEl = $('screen');
  const monitor = $('monitor');
  const canvas = $('picture');
  const textMode = $('text-mode');
  const message = $('message');
  const problemList = $('problems');
  const controls = $('controls');
  const scrubber = $('scrubber');
  const osd = $('osd');
  const help = $('help');

  // ---- Messages --------------------------------------------------------

  function showMessage(text, ...nodes) {
    message.textContent = text;
    message.append(...nodes);
  }

  function reportError(text, ...nodes) {
    demo.errors.push(text);
    console.error(text);
    showMessage(text, ...nodes);
  }

  // Problems with the URL stay on the page as a list; the demo still runs
  // without the option.
  function reportProblem(text) {
    demo.optionProblems.push(text);
    const item = document.createElement('li');
    item.textContent = text;
    problemList.append(item);
    problemList.hidden = false;
  }

  function code(text) {
    const element = document.createElement('code');
    element.textContent = text;
    return element;
  }

  // ---- The timeline ----------------------------------------------------

  // FALLBACK ONLY: the timeline as `vgademo --timeline` prints it, for a
  // module without browser_timeline and a site without timeline.txt.
  const FALLBACK_TIMELINE = 'swarm 0 4400 0\ncloud 4400 1025 1\nlens 5425 1681 0\ntotal 7106 125875/1796\n';

  function parseTimeline(text) {
    const scenes = [];
    let total = null, rateNum = null, rateDen = null;
    for (const line of text.split('\n')) {
      const words = line.trim().split(/\s+/);
      if (words[0] === 'total' && words.length === 3) {
        total = Number(words[1]);
        [rateNum, rateDen] = words[2].split('/').map(Number);
      } else if (words.length === 4) {
        const [name, first, frames, firstNumber] = words;
        scenes.push({ name, first: Number(first), frames: Number(frames), firstNumber: Number(firstNumber) });
      }
    }
    const numbers = [total, rateNum, rateDen, ...scenes.flatMap((s) => [s.first, s.frames, s.firstNumber])];
    if (scenes.length === 0 || numbers.some((n) => !Number.isSafeInteger(n) || n < 0) || !rateNum || !rateDen)
      return null;
    return { scenes, total, rateNum, rateDen };
  }

  let timeline = parseTimeline(FALLBACK_TIMELINE);

  function sceneOf(frame) {
    return timeline.scenes.find((s) => frame >= s.first && frame < s.first + s.frames) ?? null;
  }

  // m:ss.mmm of the start of a frame (the end, frame 7106, is 1:41.389).
  function clockText(frame) {
    const ms = Math.floor(frame * 1000 * timeline.rateDen / timeline.rateNum);
    const minutes = Math.floor(ms / 60000);
    const seconds = Math.floor(ms / 1000) % 60;
    return `${minutes}:${String(seconds).padStart(2, '0')}.${String(ms % 1000).padStart(3, '0')}`;
  }

  function sceneText(frame) {
    const scene = sceneOf(frame);
    if (!scene) return 'after the last scene';
    return `${scene.name} frame ${frame - scene.first + scene.firstNumber} of ${scene.frames}`;
  }

  // ---- URL options -----------------------------------------------------

  const params = new URLSearchParams(location.search);
  const KNOWN_OPTIONS = ['autoplay', 'pause-at', 'start-at', 'square', 'checksums'];
  const reducedMotion = matchMedia('(prefers-reduced-motion: reduce)').matches;
  const touchScreen = matchMedia('(pointer: coarse)').matches;

  const demo = window.demo = {
    mode: params.has('checksums') ? 'checksums' : 'play',
    state: 'loading',        // loading, ready, running, finished, failed
    paused: false,
    frame: -1,               // newest frame received
    shownFrame: -1,          // newest frame put on the canvas
    framesShown: 0,
    framesReceived: 0,
    firstArrival: null,      // performance.now() of the first and newest frame
    lastArrival: null,
    checksums: [],           // checksum lines (checksums mode)
    stdout: [],
    errors: [],
    optionProblems: [],
    status: null,            // exit status of the demo
    startedAt: null,
    finishedAt: null,
    speed: 1,
    loop: false,
    layout: null,            // the picture on the screen, in device pixels
    drawing: { count: 0, ms: 0 },  // pictures drawn and the time they took
    loaded: { bytes: 0, total: 0 },
    timeline: () => timeline,
    // Which of the module's controls this build has.
    can: (name) => can(name),
    // The emulated clock's figures (real-time play).
    clockStats() {
      if (!can('browser_clock_stat')) return null;
      const stat = (which) => module._browser_clock_stat(which);
      return { meanIntervalMs: stat(0), worstLatenessMs: stat(1), missedRefreshes: stat(2),
               realtimeFrames: stat(3) };
    },
  };

  let module = null;

  function can(name) {
    return module !== null && typeof module['_' + name] === 'function';
  }

  function frameOption(name) {
    if (!params.has(name)) return null;
    const text = params.get(name);
    if (!/^\d+$/.test(text)) {
      reportProblem(`?${name}=${text} is ignored: it wants a frame number from 0 to ${timeline.total - 1}`);
      return null;
    }
    return Number(text);
  }

  for (const name of new Set(params.keys())) {
    if (!KNOWN_OPTIONS.includes(name))
      reportProblem(`?${name} is ignored: the options are ?${KNOWN_OPTIONS.join(', ?')}`);
  }
  let pauseAt = frameOption('pause-at');
  let startAt = frameOption('start-at');

  // Range checks wait for the timeline (it gives the number of frames).
  function checkFrameOptions() {
    const last = timeline.total - 1;
    if (startAt !== null && startAt > last) {
      reportProblem(`?start-at=${startAt} is ignored: the last frame is ${last}`);
      startAt = null;
    }
    if (pauseAt !== null && pauseAt > last) {
      reportProblem(`?pause-at=${pauseAt} is ignored: the last frame is ${last}`);
      pauseAt = null;
    }
    if (pauseAt !== null && startAt !== null && pauseAt < startAt) {
      reportProblem(`?pause-at=${pauseAt} is ignored: it comes before ?start-at=${startAt}`);
      pauseAt = null;
    }
  }

  if (params.has('square')) document.body.classList.add('square-pixels');

  window.addEventListener('error', (event) => demo.errors.push(String(event.message)));
  window.addEventListener('unhandledrejection', (event) => demo.errors.push(String(event.reason)));

  // ---- The picture -----------------------------------------------------
  //
  // Every VGA pixel covers exactly the same area of device pixels: the frame
  // is scaled on whole device pixels by area, so a device pixel on the edge
  // of two VGA pixels gets each colour by its share and all others are
  // exact. That is the whole-factor nearest enlargement followed by a smooth
  // scale, done in one step. The canvas holds one pixel per device pixel.

  const frameImage = new ImageData(320, 200);          // the true frame
  const frameWords = new Uint32Array(frameImage.data.buffer);
  frameWords.fill(0xff000000);                          // opaque black until the first frame
  const ctx = canvas.getContext('2d', { alpha: false });
  let scaled = null;                                    // ImageData of the canvas size
  let scaledWords = null;
  let rowsAcross = null;                                // 200 rows scaled across
  let columnTaps = null, rowTaps = null;
  let framePending = false;
  let layoutPending = true;

  // For each of `size` output pixels: the source pixel it starts in and the
  // share (0..256) of the next one, from the area the output pixel covers.
  function areaTaps(source, size) {
    const first = new Uint16Array(size);
    const share = new Uint16Array(size);
    const step = source / size;
    for (let i = 0; i < size; i++) {
      const from = i * step;
      const to = (i + 1) * step;
      const cell = Math.min(source - 1, Math.floor(from));
      first[i] = cell;
      // Smaller than one source pixel per output pixel: no two-pixel blend.
      const next = cell + 1;
      share[i] = step <= 1 && to > next && next < source ? Math.round((to - next) / step * 256) : 0;
    }
    return { first, share };
  }

  function placePicture() {
    const dpr = window.devicePixelRatio || 1;
    const boxW = screenEl.clientWidth, boxH = screenEl.clientHeight;
    const deviceW = Math.round(boxW * dpr), deviceH = Math.round(boxH * dpr);
    const aspect = params.has('square') ? 16 / 10 : 4 / 3;
    let width = Math.min(deviceW, Math.floor(deviceH * aspect));
    let height = Math.round(width / aspect);
    if (height > deviceH) {
      height = deviceH;
      width = Math.min(deviceW, Math.round(height * aspect));
    }
    width = Math.max(width, 1);
    height = Math.max(height, 1);
    const left = Math.floor((deviceW - width) / 2), top = Math.floor((deviceH - height) / 2);
    monitor.classList.add('placed');
    Object.assign(monitor.style, {
      left: `${left / dpr}px`, top: `${top / dpr}px`,
      width: `${width / dpr}px`, height: `${height / dpr}px`,
    });
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    scaled = ctx.createImageData(width, height);
    scaledWords = new Uint32Array(scaled.data.buffer);
    rowsAcross = new Uint8ClampedArray(width * 200 * 4);
    columnTaps = areaTaps(320, width);
    rowTaps = areaTaps(200, height);
    demo.layout = { left, top, width, height, devicePixelRatio: dpr };
  }

  function drawPicture() {
    const width = canvas.width, height = canvas.height;
    const src = frameImage.data;
    const across = rowsAcross;
    const acrossWords = new Uint32Array(across.buffer);
    const { first: cf, share: cs } = columnTaps;
    for (let y = 0; y < 200; y++) {
      const srcRow = y * 320, outRow = y * width;
      for (let x = 0; x < width; x++) {
        const w = cs[x];
        const s = srcRow + cf[x];
        if (w === 0) {
          acrossWords[outRow + x] = frameWords[s];
        } else {
          const a = s * 4, o = (outRow + x) * 4, v = 256 - w;
          across[o] = (src[a] * v + src[a + 4] * w + 128) >> 8;
          across[o + 1] = (src[a + 1] * v + src[a + 5] * w + 128) >> 8;
          across[o + 2] = (src[a + 2] * v + src[a + 6] * w + 128) >> 8;
          across[o + 3] = 255;
        }
      }
    }
    const out = scaled.data;
    const { first: rf, share: rs } = rowTaps;
    for (let y = 0; y < height; y++) {
      const w = rs[y];
      const a = rf[y] * width;
      if (w === 0) {
        scaledWords.set(acrossWords.subarray(a, a + width), y * width);
      } else {
        const v = 256 - w, o = y * width * 4, p = a * 4, q = (a + width) * 4;
        for (let i = 0; i < width * 4; i += 4) {
          out[o + i] = (across[p + i] * v + across[q + i] * w + 128) >> 8;
          out[o + i + 1] = (across[p + i + 1] * v + across[q + i + 1] * w + 128) >> 8;
          out[o + i + 2] = (across[p + i + 2] * v + across[q + i + 2] * w + 128) >> 8;
          out[o + i + 3] = 255;
        }
      }
    }
    ctx.putImageData(scaled, 0, 0);
  }

  // Newest-frame presentation: frames arrive at the emulated 70.086 Hz, each
  // refresh of the browser shows the newest complete one.
  function present() {
    if (layoutPending) {
      layoutPending = false;
      placePicture();
      framePending = true;
    }
    if (framePending) {
      framePending = false;
      const began = performance.now();
      drawPicture();
      demo.drawing.count++;
      demo.drawing.ms += performance.now() - began;
      if (demo.frame >= 0 && demo.shownFrame !== demo.frame) {
        const first = demo.shownFrame < 0;
        demo.shownFrame = demo.frame;
        demo.framesShown++;
        if (first) updateControls();
      }
    }
    updateReadouts();
    requestAnimationFrame(present);
  }

  new ResizeObserver(() => { layoutPending = true; }).observe(screenEl);
  // A zoom changes the device pixel ratio without resizing the viewport.
  let watchedRatio = null;
  function watchPixelRatio() {
    watchedRatio?.removeEventListener('change', watchPixelRatio);
    watchedRatio = matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
    watchedRatio.addEventListener('change', watchPixelRatio);
    layoutPending = true;
  }
  watchPixelRatio();

  // ---- Readouts --------------------------------------------------------

  let readoutsDue = true;
  let lastReadoutAt = 0;

  function describeSpeed(speed) {
    return speed >= 1 ? `${speed}\u00d7` : `1/${Math.round(1 / speed)}\u00d7`;
  }

  // The bar's and the on-screen display's figures, written only when they
  // can be seen and at most ten times a second while playing.
  function updateReadouts() {
    const now = performance.now();
    if (!readoutsDue && now - lastReadoutAt < 100) return;
    const barShown = controls.classList.contains('shown') || controls.matches(':focus-within');
    if (!readoutsDue && !barShown && osd.hidden) return;
    readoutsDue = false;
    lastReadoutAt = now;
    const frame = Math.max(demo.shownFrame, 0);
    const total = timeline.total;
    const readout = $('readout');
    const text = demo.frame < 0 ? '' : `${frame} \u00b7 ${clockText(frame)} / ${clockText(total)}`;
    if (readout.textContent !== text) readout.textContent = text;
    const speed = describeSpeed(demo.speed);
    if ($('speed').textContent !== speed) $('speed').textContent = speed;
    if (!dragging && Number(scrubber.value) !== frame) scrubber.value = String(frame);
    if (!osd.hidden) {
      osd.textContent = `frame ${frame}  ${clockText(frame)} of ${clockText(total)}\n` +
        `${sceneText(frame)}\nspeed ${speed}${demo.paused ? '  paused' : ''}${demo.loop ? '  loop' : ''}`;
    }
  }

  // Buttons act only when they can: before the start and after the end the
  // player's controls are off, and a control the module lacks stays off.
  function updateControls() {
    const running = demo.state === 'running' && demo.mode === 'play';
    const paused = running && demo.paused;
    const enable = (id, on) => { $(id).disabled = !on; };
    enable('pause', running && can('browser_set_paused'));
    enable('step', running && can('browser_step'));
    enable('step-back', running && canSeek());
    enable('restart', (running || demo.state === 'finished') && (can('browser_restart') || demo.state === 'finished'));
    enable('slower', running && can('browser_set_speed') && demo.speed > SPEEDS[0]);
    enable('faster', running && can('browser_set_speed') && demo.speed < SPEEDS[SPEEDS.length - 1]);
    enable('loop', running && can('browser_set_loop'));
    enable('screenshot', demo.shownFrame >= 0);
    scrubber.disabled = !(running && canSeek());
    $('pause').textContent = paused ? 'Play' : 'Pause';
    $('loop').setAttribute('aria-pressed', String(demo.loop));
    $('paused-sign').hidden = !paused;
    document.title = paused ? 'VGA demo (paused)' : 'VGA demo';
    if (demo.state !== 'running') controls.classList.add('shown');
    readoutsDue = true;
  }

  function markScenes() {
    const marks = $('scene-marks');
    marks.textContent = '';
    scrubber.max = String(timeline.total - 1);
    for (const scene of timeline.scenes) {
      const mark = document.createElement('span');
      mark.style.left = `${scene.first / (timeline.total - 1) * 100}%`;
      mark.dataset.name = scene.name;
      marks.append(mark);
    }
  }

  // ---- The player's controls -------------------------------------------

  const SPEEDS = [1 / 8, 1 / 4, 1 / 2, 1, 2, 4];
  const SEEK_FRAMES = 350;   // 5 s at 70 Hz

  const canSeek = () => can('browser_seek');
  const playing = () => demo.state === 'running' && demo.mode === 'play';

  // The clock holds and releases itself (pause-at); the page mirrors it.
  function showPaused(paused) {
    demo.paused = paused;
    updateControls();
  }

  function setPaused(paused) {
    if (!playing() || !can('browser_set_paused')) return;
    module._browser_set_paused(paused ? 1 : 0);
    showPaused(paused);
  }

  function step(delta) {
    if (!playing()) return;
    if (!demo.paused) {
      setPaused(true);
      return;
    }
    if (delta > 0 && can('browser_step')) module._browser_step(1);
    // A step back needs the restartable run layer (it comes with seeking).
    else if (delta < 0 && canSeek()) module._browser_step(-1);
  }

  function seek(frame) {
    if (!playing() || !canSeek()) return;
    const target = Math.max(0, Math.min(timeline.total - 1, Math.round(frame)));
    module._browser_seek(target);
    readoutsDue = true;
  }

  function currentFrame() {
    return Math.max(demo.frame, 0);
  }

  function nextScene() {
    const next = timeline.scenes.find((s) => s.first > currentFrame());
    if (next) seek(next.first);
  }

  function previousScene() {
    // Back to the start of this scene, or of the one before when already
    // within half a second of the start.
    const frame = currentFrame();
    const starts = timeline.scenes.map((s) => s.first).filter((first) => first <= frame - 35);
    seek(starts.length ? starts[starts.length - 1] : 0);
  }

  function restart() {
    if (demo.state === 'finished') {
      replay();
    } else if (playing() && can('browser_restart')) {
      module._browser_restart();
      readoutsDue = true;
    }
  }

  function setSpeed(speed) {
    if (!playing() || !can('browser_set_speed')) return;
    demo.speed = Math.max(SPEEDS[0], Math.min(SPEEDS[SPEEDS.length - 1], speed));
    module._browser_set_speed(demo.speed);
    updateControls();
  }

  function toggleLoop() {
    if (!playing() || !can('browser_set_loop')) return;
    demo.loop = !demo.loop;
    module._browser_set_loop(demo.loop ? 1 : 0);
    updateControls();
  }

  // The end: a run layer that restarts plays again in place; otherwise the
  // page loads again and starts at once.
  function replay() {
    if (demo.state !== 'finished') return;
    if (can('browser_restart')) {
      demo.state = 'running';
      $('end-screen').hidden = true;
      textMode.hidden = true;
      module._browser_restart();
      updateControls();
      monitor.focus();
      return;
    }
    const again = new URLSearchParams(params);
    again.delete('start-at');
    again.delete('pause-at');
    again.set('autoplay', '');
    sessionStorage.setItem('vgademo-replay', '1');
    location.search = again.toString().replace(/=(&|$)/g, '$1');
  }

  // The true 320 x 200 frame, never the scaled picture nor an overlay.
  function screenshot() {
    if (demo.shownFrame < 0) return;
    const frame = document.createElement('canvas');
    frame.width = 320;
    frame.height = 200;
    frame.getContext('2d').putImageData(frameImage, 0, 0);
    const name = `frame-${String(demo.shownFrame).padStart(5, '0')}.png`;
    frame.toBlob((blob) => {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = name;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, 'image/png');
    showMessage('');
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else screenEl.requestFullscreen().catch((e) => console.warn(`no fullscreen: ${e.message}`));
  }

  function toggleOsd() {
    osd.hidden = !osd.hidden;
    readoutsDue = true;
  }

  function toggleHelp(open = help.hidden) {
    help.hidden = !open;
    if (open) $('help-close').focus();
    else focusPlayer();
  }

  function focusPlayer() {
    if (demo.state === 'ready') $('start').focus();
    else if (demo.state === 'finished') $('replay').focus();
    else monitor.focus();
  }

  const buttons = {
    pause: () => setPaused(!demo.paused),
    step: () => step(1),
    'step-back': () => step(-1),
    restart,
    slower: () => setSpeed(demo.speed / 2),
    faster: () => setSpeed(demo.speed * 2),
    loop: toggleLoop,
    screenshot,
    fullscreen: toggleFullscreen,
    'help-button': () => toggleHelp(),
    'help-close': () => toggleHelp(false),
    replay,
  };
  for (const [id, action] of Object.entries(buttons)) {
    $(id).addEventListener('click', (event) => {
      event.stopPropagation();
      action();
      // The keys go on working: the focus returns to the player.
      if (id !== 'help-button' && id !== 'help-close' && id !== 'replay') focusPlayer();
    });
  }
  $('start').addEventListener('click', () => start());
  // A double-click on the start button starts only.
  $('start-screen').addEventListener('dblclick', (event) => event.stopPropagation());
  controls.addEventListener('dblclick', (event) => event.stopPropagation());
  help.addEventListener('dblclick', (event) => event.stopPropagation());
  monitor.addEventListener('dblclick', () => {
    // The second click of a double-click on the start button lands here.
    if (performance.now() - demo.startedAt < 700) return;
    if (demo.state === 'running' || demo.state === 'finished') toggleFullscreen();
  });

  // Dragging the timeline seeks, at most once a refresh.
  let dragging = false;
  let seekWanted = null;
  scrubber.addEventListener('input', () => {
    dragging = true;
    seekWanted = Number(scrubber.value);
    requestAnimationFrame(() => {
      if (seekWanted !== null) seek(seekWanted);
      seekWanted = null;
    });
  });
  scrubber.addEventListener('change', () => {
    dragging = false;
    seek(Number(scrubber.value));
    focusPlayer();
  });

  // Keys: the window player's, with the page's own few (S, F) beside them.
  function onKey(event) {
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    const key = event.key;
    // A focused button keeps Space and Enter for itself.
    if ((key === ' ' || key === 'Enter') && event.target instanceof HTMLButtonElement) return;
    if (!help.hidden) {
      if (key === 'Escape' || key === 'F1' || key === 'h' || key === 'H' || key === '?') {
        toggleHelp(false);
        event.preventDefault();
      }
      return;
    }
    if (key === 'F12') {
      // The frame is saved; the browser's own use of F12 stays.
      screenshot();
      return;
    }
    const keys = {
      ' ': () => (demo.state === 'ready' ? start() : setPaused(!demo.paused)),
      p: () => setPaused(!demo.paused),
      '.': () => step(1),
      ',': () => step(-1),
      ArrowRight: () => (demo.paused ? step(1) : seek(currentFrame() + SEEK_FRAMES)),
      ArrowLeft: () => (demo.paused ? step(-1) : seek(currentFrame() - SEEK_FRAMES)),
      PageDown: nextScene,
      PageUp: previousScene,
      Home: restart,
      ']': () => setSpeed(demo.speed * 2),
      '[': () => setSpeed(demo.speed / 2),
      Backspace: () => setSpeed(1),
      l: toggleLoop,
      i: toggleOsd,
      Tab: toggleOsd,
      F1: () => toggleHelp(true),
      h: () => toggleHelp(true),
      '?': () => toggleHelp(true),
      F11: toggleFullscreen,
      f: toggleFullscreen,
      s: screenshot,
    };
    const name = key.length === 1 ? key.toLowerCase() : key;
    const action = keys[name];
    // Tab shows the display only on the player itself (Shift+Tab and Tab
    // from the bar still move the focus).
    if (!action || (key === 'Tab' && (event.shiftKey || event.target !== monitor))) return;
    if (demo.state === 'ready' && key === 'Enter') return;
    event.preventDefault();
    action();
  }
  document.addEventListener('keydown', onKey, true);

  // A hidden tab gets its timers throttled to about one a second: hold the
  // clock instead of crawling, and go on when the tab is shown again.
  let pausedWhileHidden = false;
  document.addEventListener('visibilitychange', () => {
    if (document.hidden && playing() && !demo.paused) {
      setPaused(true);
      pausedWhileHidden = demo.paused;
    } else if (!document.hidden && pausedWhileHidden) {
      pausedWhileHidden = false;
      setPaused(false);
    }
  });

  // The bar: shown while the mouse moves or after a tap, hidden after a
  // while of quiet unless the demo is paused or not playing.
  let hideTimer = null;
  function showBar() {
    controls.classList.add('shown');
    readoutsDue = true;
    clearTimeout(hideTimer);
    hideTimer = setTimeout(() => {
      if (playing() && !demo.paused && !controls.matches(':hover')) controls.classList.remove('shown');
    }, touchScreen ? 4000 : 2500);
  }
  document.addEventListener('mousemove', showBar);
  monitor.addEventListener('pointerup', (event) => {
    if (event.pointerType !== 'mouse') showBar();
  });

  // ---- The demo --------------------------------------------------------

  const moduleConfig = {
    noInitialRun: true,
    print(text) {
      demo.stdout.push(text);
      if (demo.mode === 'play' && !textMode.hidden) textMode.textContent += text + '\n';
    },
    printErr(text) {
      demo.errors.push(text);
      console.error(text);
    },
    onAbort(what) {
      demo.state = 'failed';
      reportError(`the demo stopped: ${what}`);
      updateControls();
    },
    demoMode(mode) {
      if (mode === 0x13) {
        textMode.hidden = true;
        frameWords.fill(0xff000000);
        framePending = true;
      } else {
        textMode.textContent = '';
        textMode.hidden = false;
      }
    },
    demoFrame(rgba, number) {
      frameImage.data.set(rgba);
      framePending = true;
      const now = performance.now();
      if (demo.firstArrival === null) demo.firstArrival = now;
      demo.lastArrival = now;
      demo.framesReceived++;
      demo.frame = number;
      if (number === pauseAt && !demo.paused) showPaused(true);
      else if (demo.paused) readoutsDue = true;
    },
    demoChecksumLines(text) {
      const lines = text.split('\n');
      lines.pop();
      for (const line of lines) demo.checksums.push(line);
      showMessage(`checksums: ${demo.checksums.length} frames`);
    },
    demoFinished(status) {
      demo.status = status;
      demo.finishedAt = performance.now();
      demo.state = status === 0 ? 'finished' : 'failed';
      demo.paused = false;
      if (demo.mode === 'checksums') finishChecksums();
      if (status !== 0) reportError(`the demo ended with status ${status}`);
      if (demo.state === 'finished' && demo.mode === 'play') {
        $('end-screen').hidden = false;
        showMessage('The end.');
        $('replay').focus();
      }
      updateControls();
    },
  };

  function finishChecksums() {
    const seconds = ((demo.finishedAt - demo.startedAt) / 1000).toFixed(1);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([demo.checksums.join('\n') + '\n'], { type: 'text/plain' }));
    link.download = 'checksums.txt';
    link.textContent = '(save)';
    showMessage(`checksums: ${demo.checksums.length} frames in ${seconds} s; ${demo.stdout.join(' ')} `, link);
  }

  function start() {
    if (demo.state !== 'ready') return;
    $('start-screen').hidden = true;
    demo.state = 'running';
    demo.startedAt = performance.now();
    const args = [];
    if (demo.mode === 'checksums') args.push('--checksums');
    if (demo.mode === 'play' && startAt !== null) args.push('--start-at', String(startAt));
    if (demo.mode === 'play' && pauseAt !== null) args.push('--pause-at', String(pauseAt));
    showMessage(demo.mode === 'checksums' ? 'checksums: starting' : '');
    updateControls();
    if (demo.mode === 'play') {
      controls.classList.remove('shown');
      monitor.focus();
    }
    module.callMain(args);
  }

  function ready() {
    demo.state = 'ready';
    const replaying = sessionStorage.getItem('vgademo-replay') === '1';
    sessionStorage.removeItem('vgademo-replay');
    let autoplay = params.has('autoplay');
    if (autoplay && reducedMotion && !replaying && demo.mode === 'play') {
      autoplay = false;
      showMessage('Autoplay is off: this system asks for reduced motion.');
    } else {
      showMessage('');
    }
    updateControls();
    if (demo.mode === 'checksums' || autoplay) {
      start();
    } else {
      $('start-screen').hidden = false;
      $('start').focus();
    }
  }

  // ---- Loading ---------------------------------------------------------

  function fail(text, ...nodes) {
    demo.state = 'failed';
    $('loading').hidden = true;
    reportError(text, ...nodes);
    updateControls();
  }

  const siteFiles = JSON.parse($('site-files').textContent);
  const fileName = (name) => siteFiles[name] ?? name;

  // Fetches a file, counting its bytes into the progress figure.
  async function fetchCounted(name, progress) {
    const url = fileName(name);
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url}: HTTP ${response.status}`);
    const known = siteFiles.sizes?.[name];
    const length = Number(response.headers.get('Content-Length'));
    const size = known ?? (response.headers.get('Content-Encoding') ? 0 : length);
    progress.add(size, 0);
    if (!response.body) {
      const buffer = await response.arrayBuffer();
      progress.add(0, buffer.byteLength);
      return buffer;
    }
    const reader = response.body.getReader();
    const chunks = [];
    let received = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(value);
      received += value.byteLength;
      progress.add(0, value.byteLength);
    }
    const bytes = new Uint8Array(received);
    let offset = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, offset);
      offset += chunk.byteLength;
    }
    return bytes.buffer;
  }

  const progress = {
    add(total, bytes) {
      demo.loaded.total += total;
      demo.loaded.bytes += bytes;
      const kb = (n) => Math.round(n / 1024);
      const { bytes: got, total: all } = demo.loaded;
      $('loading-text').textContent = all >= got && all > 0
        ? `loading ${kb(got)} of ${kb(all)} KB (${Math.floor(got / all * 100)} %)`
        : `loading ${kb(got)} KB`;
      if (all >= got && all > 0) $('loading-bar').value = got / all;
    },
  };

  // The module's own timeline, else the site's timeline.txt, else the
  // fallback above.
  async function loadTimeline() {
    if (!siteFiles['timeline.txt']) return null;
    try {
      const response = await fetch(fileName('timeline.txt'));
      if (response.ok) return parseTimeline(await response.text());
    } catch {
      // The fallback serves.
    }
    return null;
  }

  function moduleTimeline() {
    if (!can('browser_timeline')) return null;
    const pointer = module._browser_timeline();
    const heap = module.HEAPU8;
    let end = pointer;
    while (heap[end] !== 0) end++;
    return parseTimeline(new TextDecoder().decode(heap.subarray(pointer, end)));
  }

  function loadScript(url) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = url;
      script.onload = resolve;
      script.onerror = () => reject(new Error(`${fileName('demo.js')} did not load`));
      document.head.append(script);
    });
  }

  async function load() {
    $('loading').hidden = false;
    progress.add(0, 0);
    const timelineFile = loadTimeline();
    const wasm = fetchCounted('demo.wasm', progress);
    const data = fetchCounted('demo.data', progress);
    const script = fetchCounted('demo.js', progress).then((buffer) =>
      loadScript(URL.createObjectURL(new Blob([buffer], { type: 'text/javascript' }))));
    const [wasmBytes, dataBytes] = await Promise.all([wasm, data, script]);
    if (typeof createDemoModule !== 'function') throw new Error(`${fileName('demo.js')} holds no demo`);
    $('loading-text').textContent = 'starting';
    module = await createDemoModule({
      ...moduleConfig,
      locateFile: (name) => fileName(name),
      getPreloadedPackage: () => dataBytes,
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(wasmBytes, imports).then(
          (result) => receive(result.instance, result.module),
          (error) => fail(`the demo did not start: ${error.message}`));
        return {};
      },
    });
    timeline = moduleTimeline() ?? (await timelineFile) ?? timeline;
    demo.timelineSource = can('browser_timeline') ? 'module' : 'file or fallback';
    $('loading').hidden = true;
    markScenes();
    checkFrameOptions();
    ready();
  }

  $('start').textContent = touchScreen ? 'Tap to start' : 'Click to start';
  markScenes();
  updateControls();
  requestAnimationFrame(present);

  if (location.protocol === 'file:') {
    fail('This page cannot run from a file: serve this folder over HTTP, e.g. ',
         code('python3 -m http.server'), ' in it, and open http://localhost:8000/');
  } else if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail('This browser cannot run WebAssembly, which the demo needs. ' +
         'A current Firefox, Chrome, Edge or Safari can.');
  } else {
    load().catch((error) => fail(`the demo did not load: ${error.message ?? error}`));
  }
})();
