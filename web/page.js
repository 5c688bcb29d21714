// The page around the WebAssembly demo: loads it with a progress figure,
// starts it, shows its frames sharp at any size and gives it the window
// player's controls (keys, a control bar with a timeline, touch).
//
// URL options:
//   ?autoplay     start at once instead of on a click (not when the system
//                 asks for reduced motion); ?autoplay=0 (or =false, =no) is off
//   ?t=S          start at S seconds, or m:ss (what "copy link" gives)
//   ?pause-at=N   pause when frame N is on the screen
//   ?start-at=N   fast-forward (no pacing, nothing shown) to frame N, then play
//   ?square       square pixels (16:10) instead of the 4:3 monitor's shape
//   ?checksums    headless: run on the virtual clock and collect one checksum
//                 line per frame, the same lines as the native --checksums
//   ?canvas2d     scale with the script on a 2D canvas instead of WebGL2
//
// The demo runs in a worker (worker.js), which posts its frames here; the
// controls call the module's exported browser_* functions through it. A
// control whose function this build of the module lacks stays disabled.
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
    $('banner').hidden = false;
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
  const KNOWN_OPTIONS = ['autoplay', 'pause-at', 'start-at', 't', 'square', 'checksums', 'canvas2d'];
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
    // The emulated clock's figures as of the newest frame.
    clockStats: () => clockStats,
    seeking: false,          // a seek's frame is not on the screen yet
    heldFrame: null,
    seekTimes: [],           // ms from a seek's request to its frame, each seek
    prerolled: false,        // every scene start is known before the first frame (preroll)
    readyAt: null,           // performance.now() when the start screen could start, and of the preroll's end
    prerolledAt: null,
    busySigns: 0,            // times the busy sign was shown         // the frame the paused clock holds, as the worker tells
    // Makes the module's next call to the page throw inside the module's
    // own stack: the way to see a fatal error told (the browser test).
    failInsideModule(text) { worker?.postMessage({ type: 'fail', text }); },
  };

  // The demo runs in a worker (worker.js); these are its exports and figures.
  let worker = null;
  let exported = new Set();
  let clockStats = null;

  function can(name) {
    return exported.has(name);
  }

  function call(name, ...args) {
    if (!can(name)) return;
    // Until the worker tells again, no frame is known to be on hold.
    demo.heldFrame = null;
    worker.postMessage({ type: 'call', name, args });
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
  // ?t=S, ?t=S.mmm or ?t=m:ss(.mmm): the frame that starts at that time.
  if (params.has('t')) {
    const text = params.get('t');
    const match = /^(?:(\d+):)?(\d+(?:\.\d+)?)$/.exec(text);
    const seconds = match ? Number(match[1] ?? 0) * 60 + Number(match[2]) : NaN;
    if (!match || (match[1] !== undefined && Number(match[2]) >= 60)) {
      reportProblem(`?t=${text} is ignored: it wants seconds (75 or 75.5) or minutes and seconds (1:15)`);
    } else if (startAt !== null) {
      reportProblem(`?t=${text} is ignored: ?start-at is given`);
    } else {
      startAt = Math.round(seconds * timeline.rateNum / timeline.rateDen);
    }
  }
  const autoplayWanted = params.has('autoplay') && !/^(0|false|no|off)$/i.test(params.get('autoplay'));

  // Range checks wait for the timeline (it gives the number of frames).
  function checkFrameOptions() {
    const last = timeline.total - 1;
    if (startAt !== null && startAt > last) {
      reportProblem(params.has('t') && !params.has('start-at')
        ? `?t=${params.get('t')} is ignored: the demo lasts ${clockText(timeline.total)}`
        : `?start-at=${startAt} is ignored: the last frame is ${last}`);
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
  // The GPU does it (WebGL2); without WebGL2 the script does the same sums
  // on a 2D canvas.

  const BLACK = new Uint8ClampedArray(new Uint32Array(320 * 200).fill(0xff000000).buffer);
  let framePixels = BLACK;     // the newest frame received (RGBA)
  let shownPixels = BLACK;     // the frame on the canvas
  let framePending = false;
  let layoutPending = true;
  let presentScheduled = false;

  // The area sums for one axis in integers: output pixel p of `size` starts
  // in source cell floor(p * source / size), and the share of the next cell
  // is what its area runs into it, over one source pixel's area.
  const SCALE_SHADER = `#version 300 es
precision highp float;
precision highp int;
uniform highp sampler2D frame;
uniform ivec2 outSize;
out vec4 colour;
vec2 taps(int p, int source, int size) {
  int cell = min(source - 1, p * source / size);
  int over = (p + 1) * source - (cell + 1) * size;
  float share = (source <= size && over > 0 && cell + 1 < source) ? float(over) / float(source) : 0.0;
  return vec2(float(cell), share);
}
void main() {
  int px = int(gl_FragCoord.x);
  int py = outSize.y - 1 - int(gl_FragCoord.y);
  vec2 tx = taps(px, 320, outSize.x), ty = taps(py, 200, outSize.y);
  ivec2 c = ivec2(tx.x, ty.x);
  ivec2 n = min(c + 1, ivec2(319, 199));
  vec3 top = mix(texelFetch(frame, c, 0).rgb, texelFetch(frame, ivec2(n.x, c.y), 0).rgb, tx.y);
  vec3 bottom = mix(texelFetch(frame, ivec2(c.x, n.y), 0).rgb, texelFetch(frame, n, 0).rgb, tx.y);
  colour = vec4(mix(top, bottom, ty.y), 1.0);
}`;
  const VERTEX_SHADER = `#version 300 es
void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}`;

  function webglPainter() {
    if (params.has('canvas2d')) return null;
    const gl = canvas.getContext('webgl2', { alpha: false, antialias: false, depth: false, stencil: false,
                                             preserveDrawingBuffer: false, powerPreference: 'low-power' });
    if (!gl) return null;
    const compile = (type, text) => {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, text);
      gl.compileShader(shader);
      if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
      return shader;
    };
    const program = gl.createProgram();
    gl.attachShader(program, compile(gl.VERTEX_SHADER, VERTEX_SHADER));
    gl.attachShader(program, compile(gl.FRAGMENT_SHADER, SCALE_SHADER));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
    gl.useProgram(program);
    gl.bindVertexArray(gl.createVertexArray());
    const texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, 320, 200);
    for (const [name, value] of [[gl.TEXTURE_MIN_FILTER, gl.NEAREST], [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
                                 [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]])
      gl.texParameteri(gl.TEXTURE_2D, name, value);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    gl.uniform1i(gl.getUniformLocation(program, 'frame'), 0);
    const outSize = gl.getUniformLocation(program, 'outSize');
    return {
      name: 'webgl2',
      resize(width, height) {
        gl.viewport(0, 0, width, height);
        gl.uniform2i(outSize, width, height);
      },
      draw(pixels) {
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 320, 200, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
      },
    };
  }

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

  function canvasPainter() {
    const ctx = canvas.getContext('2d', { alpha: false });
    let scaled = null, scaledWords = null, across = null, acrossWords = null, columnTaps = null, rowTaps = null;
    return {
      name: '2d',
      resize(width, height) {
        scaled = ctx.createImageData(width, height);
        scaledWords = new Uint32Array(scaled.data.buffer);
        across = new Uint8ClampedArray(width * 200 * 4);
        acrossWords = new Uint32Array(across.buffer);
        columnTaps = areaTaps(320, width);
        rowTaps = areaTaps(200, height);
      },
      draw(src) {
        const width = scaled.width, height = scaled.height;
        const srcWords = new Uint32Array(src.buffer, src.byteOffset, 64000);
        const { first: cf, share: cs } = columnTaps;
        for (let y = 0; y < 200; y++) {
          const srcRow = y * 320, outRow = y * width;
          for (let x = 0; x < width; x++) {
            const w = cs[x];
            const s = srcRow + cf[x];
            if (w === 0) {
              acrossWords[outRow + x] = srcWords[s];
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
      },
    };
  }

  // Made at the first picture, not at load: a WebGL2 context and its shaders
  // take a long task of their own (150 ms with a phone's CPU), which the
  // start screen does not need.
  let painter = null;
  let paintSize = null;
  function ensurePainter() {
    if (painter) return painter;
    try {
      painter = webglPainter();
    } catch (error) {
      console.warn(`no WebGL2 scale: ${error.message}`);
    }
    painter ??= canvasPainter();
    demo.renderer = painter.name;
    if (paintSize) painter.resize(...paintSize);
    return painter;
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
    paintSize = [width, height];
    painter?.resize(width, height);
    demo.layout = { left, top, width, height, devicePixelRatio: dpr };
  }

  // Newest-frame presentation: frames arrive at the emulated 70.086 Hz, each
  // refresh of the browser shows the newest complete one. Nothing runs at a
  // refresh with nothing new: a paused, unchanged picture costs nothing.
  function schedulePresent() {
    if (presentScheduled) return;
    presentScheduled = true;
    requestAnimationFrame(present);
  }

  function present() {
    presentScheduled = false;
    if (layoutPending) {
      layoutPending = false;
      placePicture();
      // Before the first frame the monitor's black shows through.
      framePending = painter !== null || framePixels !== BLACK;
    }
    if (framePending) {
      framePending = false;
      ensurePainter();
      const began = performance.now();
      painter.draw(framePixels);
      shownPixels = framePixels;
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
  }

  new ResizeObserver(() => { layoutPending = true; schedulePresent(); }).observe(screenEl);
  // A zoom changes the device pixel ratio without resizing the viewport.
  let watchedRatio = null;
  function watchPixelRatio() {
    watchedRatio?.removeEventListener('change', watchPixelRatio);
    watchedRatio = matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
    watchedRatio.addEventListener('change', watchPixelRatio);
    layoutPending = true;
    schedulePresent();
  }
  watchPixelRatio();

  // ---- Readouts --------------------------------------------------------

  let readoutsDue = true;
  let lastReadoutAt = 0;

  function describeSpeed(speed) {
    const power = Math.log2(speed);
    if (Number.isInteger(power)) return speed >= 1 ? `${speed}\u00d7` : `1/${Math.round(1 / speed)}\u00d7`;
    return `${speed.toFixed(2)}\u00d7`;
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
    if (!dragging && seekTarget === null && Number(scrubber.value) !== frame) scrubber.value = String(frame);
    const valueText = `${clockText(Number(scrubber.value))} of ${clockText(total)}, ${sceneText(Number(scrubber.value))}`;
    if (scrubber.getAttribute('aria-valuetext') !== valueText) scrubber.setAttribute('aria-valuetext', valueText);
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
    enable('slower', running && can('browser_set_speed') && demo.speed > MIN_SPEED);
    enable('faster', running && can('browser_set_speed') && demo.speed < MAX_SPEED);
    enable('loop', running && can('browser_set_loop'));
    enable('screenshot', demo.shownFrame >= 0 && demo.mode === 'play');
    enable('copy-link', demo.shownFrame >= 0 && demo.mode === 'play');
    scrubber.disabled = !seekable();
    // Before the start the button offers what a press does then: play.
    const offersPlay = paused || demo.state === 'ready' || demo.state === 'loading';
    $('pause').setAttribute('aria-label', offersPlay ? 'Play' : 'Pause');
    $('pause').querySelector('.icon').textContent = offersPlay ? '\u25b6' : '\u275a\u275a';
    $('pause').querySelector('.label').textContent = offersPlay ? ' Play' : ' Pause';
    $('loop').setAttribute('aria-pressed', String(demo.loop));
    $('paused-sign').hidden = !paused;
    document.title = paused ? 'VGA demo (paused)' : 'VGA demo';
    if (demo.state !== 'running') controls.classList.add('shown');
    readoutsDue = true;
    schedulePresent();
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

  const MIN_SPEED = 1 / 8, MAX_SPEED = 4;
  const BUSY_AFTER_MS = 150;

  const canSeek = () => can('browser_seek');
  const playing = () => demo.state === 'running' && demo.mode === 'play';
  // Seeking also works once the demo has ended (the session waits for it).
  const seekable = () => demo.mode === 'play' && (demo.state === 'running' || demo.state === 'finished') && canSeek();
  const secondsToFrames = (seconds) => Math.round(seconds * timeline.rateNum / timeline.rateDen);

  // The clock holds and releases itself (pause-at); the page mirrors it.
  function showPaused(paused) {
    demo.paused = paused;
    updateControls();
    if (paused) showBar();
  }

  function setPaused(paused) {
    if (!playing() || !can('browser_set_paused')) return;
    call('browser_set_paused', paused ? 1 : 0);
    showPaused(paused);
  }

  function step(delta) {
    if (!playing()) return;
    if (!demo.paused) {
      setPaused(true);
      return;
    }
    if (delta > 0) call('browser_step', 1);
    else if (canSeek()) {
      call('browser_step', -1);
      beginSeek(Math.max(0, currentFrame() - 1));
    }
  }

  // A seek is on its way until its frame arrives; the next relative seek
  // counts from its target, so that repeated seeks add up.
  let seekTarget = null;
  let busyTimer = null;

  let seekBegan = 0;
  function beginSeek(target) {
    if (seekTarget === null) seekBegan = performance.now();
    seekTarget = target;
    demo.seeking = true;
    clearTimeout(busyTimer);
    busyTimer = setTimeout(() => {
      if (!demo.seeking) return;
      $('busy').hidden = false;
      demo.busySigns++;
    }, BUSY_AFTER_MS);
  }

  function seekArrived(number) {
    if (seekTarget === null || number !== seekTarget) return;
    seekTarget = null;
    demo.seeking = false;
    // From the first request to the frame's arrival (the benchmark reads it).
    demo.seekTimes.push(performance.now() - seekBegan);
    clearTimeout(busyTimer);
    $('busy').hidden = true;
  }

  function seek(frame) {
    if (!seekable()) return;
    const target = Math.max(0, Math.min(timeline.total - 1, Math.round(frame)));
    if (demo.state === 'finished') {
      demo.state = 'running';
      $('end-screen').hidden = true;
      showMessage('');
      updateControls();
    }
    // (Decided on the state before this seek: whether one is on its way.)
    const takeOver = standbyIsNearer(target);
    beginSeek(target);
    if (takeOver) takeOverWithStandby(target);
    else call('browser_seek', target);
    readoutsDue = true;
    schedulePresent();
  }

  function currentFrame() {
    return seekTarget ?? Math.max(demo.frame, 0);
  }

  function seekBy(seconds) {
    seek(currentFrame() + secondsToFrames(seconds));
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
      call('browser_restart');
      beginSeek(0);
      readoutsDue = true;
    }
  }

  function setSpeed(speed) {
    if (!playing() || !can('browser_set_speed')) return;
    // Near a power of two is that power (ten steps of 1.1 from 1 are not 2).
    const rounded = 2 ** Math.round(Math.log2(speed));
    speed = Math.abs(speed / rounded - 1) < 0.01 ? rounded : speed;
    demo.speed = Math.max(MIN_SPEED, Math.min(MAX_SPEED, speed));
    call('browser_set_speed', demo.speed);
    updateControls();
  }

  function toggleLoop() {
    if (!playing() || !can('browser_set_loop')) return;
    demo.loop = !demo.loop;
    call('browser_set_loop', demo.loop ? 1 : 0);
    updateControls();
  }

  // The A-B loop: the first press marks A, the second B (playing past B
  // goes back to A), the third clears both.
  const abLoop = demo.abLoop = { a: null, b: null };
  function abLoopMark() {
    if (!seekable()) return;
    const frame = currentFrame();
    if (abLoop.a === null) abLoop.a = frame;
    else if (abLoop.b === null && frame > abLoop.a) abLoop.b = frame;
    else abLoop.a = abLoop.b = null;
    flash(abLoop.a === null ? 'A-B loop off' : abLoop.b === null ? `A-B loop: A at ${clockText(abLoop.a)}`
      : `A-B loop: ${clockText(abLoop.a)} to ${clockText(abLoop.b)}`);
  }

  // The end: a run layer that restarts plays again in place; otherwise the
  // page loads again and starts at once.
  function replay() {
    if (demo.state !== 'finished') return;
    if (can('browser_restart')) {
      demo.state = 'running';
      $('end-screen').hidden = true;
      textMode.hidden = true;
      call('browser_restart');
      beginSeek(0);
      updateControls();
      monitor.focus();
      return;
    }
    const again = new URLSearchParams(params);
    again.delete('start-at');
    again.delete('pause-at');
    again.delete('t');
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
    frame.getContext('2d').putImageData(new ImageData(shownPixels.slice(), 320, 200), 0, 0);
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

  // A link that opens the page at the frame on the screen (?t=seconds).
  function copyLink() {
    if (demo.shownFrame < 0) return;
    const url = new URL(location.href);
    for (const name of ['t', 'start-at', 'pause-at', 'autoplay']) url.searchParams.delete(name);
    const seconds = demo.shownFrame * timeline.rateDen / timeline.rateNum;
    url.searchParams.set('t', seconds.toFixed(3).replace(/\.?0+$/, ''));
    demo.copiedLink = url.toString();
    const done = () => flash('Link to this moment copied');
    navigator.clipboard?.writeText(demo.copiedLink).then(done, () => flash(`Link: ${demo.copiedLink}`))
      ?? flash(`Link: ${demo.copiedLink}`);
  }

  // A short line on the picture (a key's effect), gone after two seconds.
  let flashTimer = null;
  function flash(text) {
    const sign = $('flash');
    sign.textContent = text;
    sign.hidden = false;
    clearTimeout(flashTimer);
    flashTimer = setTimeout(() => { sign.hidden = true; }, 2000);
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else screenEl.requestFullscreen().catch((e) => console.warn(`no fullscreen: ${e.message}`));
  }

  function quit() {
    setPaused(true);
    if (document.fullscreenElement) document.exitFullscreen();
  }

  function toggleOsd() {
    osd.hidden = !osd.hidden;
    readoutsDue = true;
    schedulePresent();
  }

  // The help dialog holds the focus while it is open; Esc closes it.
  let focusBeforeHelp = null;
  function toggleHelp(open = help.hidden) {
    if (open === !help.hidden) return;
    help.hidden = !open;
    if (open) {
      focusBeforeHelp = document.activeElement;
      $('help-close').focus();
    } else if (focusBeforeHelp instanceof HTMLElement && focusBeforeHelp.isConnected) {
      focusBeforeHelp.focus();
    } else {
      focusPlayer();
    }
  }

  function focusPlayer() {
    if (demo.state === 'ready') $('start').focus();
    else if (demo.state === 'finished') $('replay').focus();
    else monitor.focus();
  }

  // Every command a key or a button gives, by name.
  const COMMANDS = {
    'pause': () => (demo.state === 'ready' ? start() : setPaused(!demo.paused)),
    'frame-step': () => step(1),
    'frame-back-step': () => step(-1),
    'seek 5': () => seekBy(5),
    'seek -5': () => seekBy(-5),
    'seek 60': () => seekBy(60),
    'seek -60': () => seekBy(-60),
    'seek 1': () => seekBy(1),
    'seek -1': () => seekBy(-1),
    'next-scene': nextScene,
    'previous-scene': previousScene,
    'restart': restart,
    'speed-up': () => setSpeed(demo.speed * 1.1),
    'speed-down': () => setSpeed(demo.speed / 1.1),
    'speed-double': () => setSpeed(demo.speed * 2),
    'speed-half': () => setSpeed(demo.speed / 2),
    'speed-reset': () => setSpeed(1),
    'ab-loop': abLoopMark,
    'loop': toggleLoop,
    'fullscreen': toggleFullscreen,
    'quit': quit,
    'progress': () => showBar(),
    'stats': toggleOsd,
    'help': () => toggleHelp(true),
    'screenshot': screenshot,
    'copy-link': copyLink,
    'make': () => toggleMake(),
  };

  // The keys (mpv's where mpv has one): key -> command -> what the help
  // says. The help dialog is made from this table.
  const KEYS = [
    [['Space', 'p'], 'pause', 'pause or play'],
    [['.'], 'frame-step', 'one frame on (pauses)'],
    [[','], 'frame-back-step', 'one frame back (pauses)'],
    [['ArrowRight'], 'seek 5', '5 seconds on'],
    [['ArrowLeft'], 'seek -5', '5 seconds back'],
    [['ArrowUp'], 'seek 60', '60 seconds on'],
    [['ArrowDown'], 'seek -60', '60 seconds back'],
    [['Shift+ArrowRight'], 'seek 1', '1 second on'],
    [['Shift+ArrowLeft'], 'seek -1', '1 second back'],
    [['Shift+ArrowUp'], 'seek 5', '5 seconds on'],
    [['Shift+ArrowDown'], 'seek -5', '5 seconds back'],
    [['PageUp'], 'next-scene', 'next scene'],
    [['PageDown'], 'previous-scene', 'start of this scene, or the one before'],
    [['Home'], 'restart', 'restart'],
    [[']'], 'speed-up', 'faster by a tenth'],
    [['['], 'speed-down', 'slower by a tenth'],
    [['}'], 'speed-double', 'twice as fast (up to 4\u00d7)'],
    [['{'], 'speed-half', 'half as fast (down to 1/8\u00d7)'],
    [['Backspace'], 'speed-reset', 'normal speed'],
    [['l'], 'ab-loop', 'A-B loop: mark A, mark B, clear'],
    [['L'], 'loop', 'loop the whole demo on or off'],
    [['f', 'F11'], 'fullscreen', 'fullscreen on or off (also a double-click)'],
    [['q'], 'quit', 'pause and leave fullscreen'],
    [['o', 'P'], 'progress', 'show the timeline'],
    [['i'], 'stats', 'frame, time and scene on the picture'],
    [['s', 'F12'], 'screenshot', 'save the frame as PNG'],
    [['c'], 'copy-link', 'copy a link to this moment'],
    [['m'], 'make', 'make it yours: your words, model and picture'],
    [['?', 'F1'], 'help', 'this help (Esc closes it)'],
  ];
  const KEY_COMMANDS = new Map(KEYS.flatMap(([keys, command]) => keys.map((key) => [key, command])));

  const KEY_NAMES = { ' ': 'Space', ArrowRight: 'Right', ArrowLeft: 'Left', ArrowUp: 'Up', ArrowDown: 'Down',
                      PageUp: 'PgUp', PageDown: 'PgDn', Backspace: 'Backspace' };
  function fillHelp() {
    const table = $('help-keys');
    table.textContent = '';
    for (const [keys, , text] of KEYS) {
      const row = table.insertRow();
      const th = document.createElement('th');
      th.scope = 'row';
      th.textContent = keys.map((k) => k.split('+').map((part) => KEY_NAMES[part] ?? part).join('+')).join(', ');
      row.append(th);
      row.insertCell().textContent = text;
    }
  }
  fillHelp();

  const buttons = {
    pause: 'pause', step: 'frame-step', 'step-back': 'frame-back-step', restart: 'restart',
    slower: 'speed-half', faster: 'speed-double', loop: 'loop', screenshot: 'screenshot',
    'copy-link': 'copy-link', fullscreen: 'fullscreen',
  };
  for (const [id, command] of Object.entries(buttons)) {
    $(id).addEventListener('click', (event) => {
      event.stopPropagation();
      COMMANDS[command]();
      showBar();
    });
  }
  $('help-button').addEventListener('click', () => toggleHelp(true));
  $('help-close').addEventListener('click', () => toggleHelp(false));
  $('replay').addEventListener('click', () => replay());
  $('start').addEventListener('click', () => start());
  $('reload').addEventListener('click', () => location.reload());
  $('banner-close').addEventListener('click', () => { problemList.hidden = true; $('banner').hidden = true; });
  // A double-click on the start button starts only.
  $('start-screen').addEventListener('dblclick', (event) => event.stopPropagation());
  controls.addEventListener('dblclick', (event) => event.stopPropagation());
  help.addEventListener('dblclick', (event) => event.stopPropagation());

  // Dragging the timeline seeks, at most once a refresh.
  let dragging = false;
  let seekWanted = null;
  scrubber.addEventListener('input', () => {
    dragging = true;
    if (seekWanted === null) {
      requestAnimationFrame(() => {
        if (seekWanted !== null) seek(seekWanted);
        seekWanted = null;
      });
    }
    seekWanted = Number(scrubber.value);
  });
  scrubber.addEventListener('change', () => {
    dragging = false;
    seekWanted = null;
    seek(Number(scrubber.value));
  });

  function keyName(event) {
    const key = event.key === ' ' ? 'Space' : event.key;
    // Shift is part of the name only where it is not already in the
    // character (Shift+l is L, Shift+ArrowLeft is its own key).
    return event.shiftKey && key.length > 1 && key !== 'Space' ? `Shift+${key}` : key;
  }

  function onKey(event) {
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    // The make-it-yours panel's fields and buttons keep their own keys.
    if (makePanel.contains(event.target)) return;
    const name = keyName(event);
    // A focused button or the timeline keeps its own keys.
    if ((name === 'Space' || name === 'Enter') && event.target instanceof HTMLButtonElement) return;
    if (!help.hidden) {
      if (name === 'Escape' || name === '?' || name === 'F1') {
        toggleHelp(false);
        event.preventDefault();
      } else if (name === 'Tab' || name === 'Shift+Tab') {
        // The focus stays in the dialog: its one control.
        event.preventDefault();
        $('help-close').focus();
      }
      return;
    }
    const command = KEY_COMMANDS.get(name);
    if (!command) return;
    // F12 saves the frame and keeps the browser's own use of the key.
    if (name !== 'F12') event.preventDefault();
    COMMANDS[command]();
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

  // The bar: shown while the mouse moves or after a tap, and kept while a
  // finger or the mouse is down on it, while the pointer is over it, while
  // it holds the focus and while the demo is paused or not playing; hidden
  // after a while of quiet otherwise. The cursor hides with it.
  let hideTimer = null;
  let pressedOnBar = false;
  function keepBar() {
    return !playing() || demo.paused || pressedOnBar || controls.matches(':hover') ||
      controls.matches(':has(:focus-visible)');
  }
  function showBar() {
    controls.classList.add('shown');
    screenEl.classList.remove('idle');
    readoutsDue = true;
    schedulePresent();
    clearTimeout(hideTimer);
    hideTimer = setTimeout(function hideLater() {
      if (keepBar()) {
        hideTimer = setTimeout(hideLater, 500);
        return;
      }
      controls.classList.remove('shown');
      screenEl.classList.add('idle');
    }, touchScreen ? 4000 : 2000);
  }
  document.addEventListener('mousemove', (event) => {
    if (event.movementX !== 0 || event.movementY !== 0) showBar();
  });
  controls.addEventListener('pointerdown', () => { pressedOnBar = true; showBar(); });
  // After a press on the bar the keys go back to the player (a focused
  // button or slider would keep them); the keyboard's focus stays put.
  document.addEventListener('pointerup', () => {
    if (!pressedOnBar) return;
    pressedOnBar = false;
    showBar();
    setTimeout(() => { if (controls.contains(document.activeElement) && playing()) monitor.focus(); });
  });
  document.addEventListener('pointercancel', () => { pressedOnBar = false; });
  controls.addEventListener('focusin', () => showBar());

  // On the picture: a click pauses or plays (a double-click goes
  // fullscreen); on a touch screen a tap only shows the bar, and a double
  // tap on the left or right third seeks 5 s.
  let lastTap = { at: -1e9, x: 0 };
  let clickTimer = null;
  monitor.addEventListener('click', (event) => {
    if (event.target !== canvas && event.target !== monitor) return;
    if (demo.state !== 'running' || demo.mode !== 'play') return;
    const touch = event.pointerType === 'touch' || (event.pointerType === undefined && touchScreen);
    if (touch) {
      const now = performance.now();
      const box = monitor.getBoundingClientRect();
      const third = (event.clientX - box.left) / box.width;
      const side = third < 1 / 3 ? -1 : third > 2 / 3 ? 1 : 0;
      if (now - lastTap.at < 350 && side !== 0 && lastTap.side === side) {
        lastTap = { at: -1e9, side: 0 };
        seekBy(5 * side);
        flash(side > 0 ? '+5 s' : '\u22125 s');
        showBar();
        return;
      }
      // A tap only shows the bar (the first one reveals, it never pauses).
      lastTap = { at: now, side };
      showBar();
      return;
    }
    // The mouse: wait a moment, so that a double-click is not also a pause.
    clearTimeout(clickTimer);
    if (event.detail > 1) return;
    clickTimer = setTimeout(() => setPaused(!demo.paused), 250);
  });
  monitor.addEventListener('dblclick', (event) => {
    clearTimeout(clickTimer);
    if (touchScreen) return;
    // The second click of a double-click on the start button lands here.
    if (performance.now() - demo.startedAt < 700) return;
    if (demo.state === 'running' || demo.state === 'finished') toggleFullscreen();
  });

  document.addEventListener('fullscreenchange', () => {
    const full = document.fullscreenElement !== null;
    $('fullscreen').setAttribute('aria-label', full ? 'Exit full screen' : 'Full screen');
    $('fullscreen').querySelector('.label').textContent = full ? ' Exit full screen' : ' Full screen';
  });

  // A time tooltip over the timeline: time, frame and scene under the pointer.
  const tip = $('scrub-tip');
  function showTip(clientX) {
    const box = scrubber.getBoundingClientRect();
    const share = Math.max(0, Math.min(1, (clientX - box.left) / box.width));
    const frame = Math.round(share * (timeline.total - 1));
    tip.textContent = `${clockText(frame)} \u00b7 frame ${frame} \u00b7 ${sceneOf(frame)?.name ?? ''}`;
    tip.style.left = `${share * 100}%`;
    tip.hidden = false;
  }
  scrubber.addEventListener('pointermove', (event) => showTip(event.clientX));
  scrubber.addEventListener('pointerdown', (event) => showTip(event.clientX));
  scrubber.addEventListener('pointerleave', () => { if (!pressedOnBar) tip.hidden = true; });
  document.addEventListener('pointerup', () => { tip.hidden = true; });

  // ---- The demo --------------------------------------------------------

  // A fatal error: the demo cannot go on. Said in plain words, with a way out.
  function fatal(text) {
    if (demo.state === 'failed' && !$('fatal').hidden) return;
    demo.state = 'failed';
    demo.errors.push(text);
    console.error(text);
    $('fatal-text').textContent = `The demo stopped and cannot go on: ${text}. Reloading the page starts it again.`;
    $('fatal').hidden = false;
    $('busy').hidden = true;
    updateControls();
    $('reload').focus();
  }

  const fromWorker = {
    print({ text }) {
      demo.stdout.push(text);
      if (demo.mode === 'play' && !textMode.hidden) textMode.textContent += text + '\n';
    },
    printErr({ text }) {
      demo.errors.push(text);
      console.error(text);
    },
    fatal: ({ text }) => fatal(text),
    prerolled() {
      demo.prerolled = true;
      demo.prerolledAt = performance.now();
      mainKnowsStarts = true;
    },
    mode({ mode }) {
      shownMode = mode;
      if (mode === 0x13) {
        textMode.hidden = true;
      } else {
        textMode.textContent = '';
        textMode.hidden = false;
      }
    },
    held({ frame }) {
      demo.heldFrame = frame;
    },
    frame({ number, rgba, stats }) {
      demo.heldFrame = null;
      framePixels = new Uint8ClampedArray(rgba);
      framePending = true;
      clockStats = stats;
      const now = performance.now();
      if (demo.firstArrival === null) { demo.firstArrival = now; demo.firstFrame = number; }
      demo.lastArrival = now;
      demo.framesReceived++;
      demo.frame = number;
      mainReached = Math.max(mainReached, number);
      kept.set(number % KEPT_FRAMES, number);
      if (number === pauseAt) pauseAtShown = true;
      seekArrived(number);
      if (number === pauseAt && !demo.paused) showPaused(true);
      else if (demo.paused) readoutsDue = true;
      if (abLoop.b !== null && number >= abLoop.b && seekTarget === null && !demo.paused) seek(abLoop.a);
      schedulePresent();
    },
    checksums({ text }) {
      const lines = text.split('\n');
      lines.pop();
      for (const line of lines) demo.checksums.push(line);
      showMessage(`checksums: ${demo.checksums.length} frames`);
    },
    finished({ status, stats }) {
      clockStats = stats ?? clockStats;
      demo.status = status;
      demo.finishedAt = performance.now();
      demo.state = status === 0 ? 'finished' : 'failed';
      demo.paused = false;
      seekTarget = null;
      demo.seeking = false;
      $('busy').hidden = true;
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

  function mainArgs() {
    const args = [];
    if (demo.mode === 'checksums') args.push('--checksums');
    if (demo.mode === 'play' && startAt !== null) args.push('--start-at', String(startAt));
    if (demo.mode === 'play' && pauseAt !== null) args.push('--pause-at', String(pauseAt));
    return args;
  }

  // While the start screen waits for its click, the worker's demo plays
  // unseen up to the last scene, so that every scene start is known and no
  // later seek replays more than one scene; the click shows the first frame
  // (browser_begin), cutting the preroll short if it is still on.
  let prerolling = false;
  function preroll() {
    if (demo.mode !== 'play' || !can('browser_begin')) return;
    prerolling = true;
    worker.postMessage({ type: 'main', args: [...mainArgs(), '--preroll'] });
  }

  function start() {
    if (demo.state !== 'ready') return;
    $('start-screen').hidden = true;
    demo.state = 'running';
    demo.startedAt = performance.now();
    if (demo.mode === 'play' && startAt !== null) beginSeek(startAt);
    showMessage(demo.mode === 'checksums' ? 'checksums: starting' : '');
    updateControls();
    if (demo.mode === 'play') {
      controls.classList.remove('shown');
      monitor.focus();
    }
    if (prerolling) call('browser_begin');
    else worker.postMessage({ type: 'main', args: mainArgs() });
    prerolling = false;
    startStandby();
  }

  function ready() {
    demo.state = 'ready';
    demo.readyAt = performance.now();
    const replaying = sessionStorage.getItem('vgademo-replay') === '1';
    sessionStorage.removeItem('vgademo-replay');
    let autoplay = autoplayWanted;
    if (autoplay && reducedMotion && !replaying && demo.mode === 'play') {
      autoplay = false;
      showMessage('Autoplay is off: this system asks for reduced motion.');
    } else {
      showMessage('');
    }
    if (Object.keys(made).length && demo.mode === 'play')
      $('make-status').textContent = `this tab plays your ${Object.keys(made).map((n) => DATA_FILES[n]).join(' and ')} data`;
    updateControls();
    $('start').disabled = false;
    $('start').textContent = touchScreen ? 'Tap to start' : 'Click to start';
    if (demo.mode === 'checksums' || autoplay) {
      start();
    } else {
      preroll();
      $('start-screen').hidden = false;
      $('start').focus();
    }
  }

  // ---- The standby: a second demo held in the longest scene -------------
  //
  // The session restarts only at scene starts (the logic keeps a scene's
  // state on its stack), so a seek may play up to a whole scene unseen: the
  // swarm's 4400 frames, some 200 ms in a browser. A second module in a
  // worker of its own waits, paused, in the middle of the longest scene; a
  // seek it reaches by playing on fewer frames than the playing module would
  // goes to it: it gets the speed, the loop and the pause and plays, and the
  // module it replaced becomes the standby, moved to the middle again. With
  // the one or the other no seek plays more than half the swarm unseen. Both
  // play the same data from the same start, so their frames are the same.
  // It is made when the demo starts and dropped with the data.
  const standbyFrame = () => {
    const longest = timeline.scenes.reduce((a, b) => (b.frames > a.frames ? b : a));
    return longest.first + Math.floor(longest.frames / 2);
  };
  // The playing module keeps its newest frames, one slot per frame number
  // modulo KEPT_FRAMES (history_frames in browser_main.cpp), and shows a
  // kept one at once: the page notes which frames it saw go into them.
  const KEPT_FRAMES = 6 * 71;
  let kept = new Map();
  // The second module: its worker, the frame it last showed, the frame it
  // is on its way to (null: it waits there), its video mode, whether its
  // module is still loading and whether it knows every scene start.
  const standbyRecord = (fields) => ({ worker: null, frame: -1, target: null, mode: 0x13, loading: false,
                                       knowsStarts: false, ...fields });
  let standby = standbyRecord();
  let mainReached = -1;              // the farthest frame the playing module has shown
  let pauseAtShown = false;          // ?pause-at's frame has come (the module pauses there once)
  let mainKnowsStarts = false;       // it played ahead through every scene start (preroll)
  let shownMode = 0x13;
  demo.takeovers = 0;
  demo.standby = () => ({ frame: standby.frame, settled: standbyIdle() });

  const standbyIdle = () => standby.worker !== null && !standby.loading && standby.target === null;
  // (Not where the browser says it has under 2 GB: the second module holds
  // its own kept frames, some 30 MB.)
  const roomForStandby = !(navigator.deviceMemory < 2);

  function startStandby() {
    if (standby.worker || !roomForStandby || !moduleFiles || demo.mode !== 'play' || !canSeek()) return;
    const { script, wasm, data } = moduleFiles;
    const at = standbyFrame();
    standby = standbyRecord({ target: at, loading: true });
    standby.worker = spawnWorker(script, wasm.slice(0), data.slice(0), () => {
      standby.loading = false;
      if (Object.keys(made).length) standby.worker.postMessage({ type: 'files', files: made });
      // Held at its frame from the start: it plays unseen up to it, then waits.
      standby.worker.postMessage({ type: 'main', args: ['--start-at', String(at), '--pause-at', String(at)] });
    }, dropStandby);
  }

  function dropStandby(why) {
    if (why) console.warn(`the standby demo stopped: ${why}`);
    standby.worker?.terminate();
    standby = standbyRecord();
  }

  function fromStandby(message) {
    if (message.type === 'frame') {
      standby.frame = message.number;
      if (message.number === standby.target) standby.target = null;
    } else if (message.type === 'mode') {
      standby.mode = message.mode;
    } else if (message.type === 'fatal' || message.type === 'finished') {
      dropStandby(message.text ?? `status ${message.status}`);
    }
  }

  // The unseen frames the playing module plays to show `target`: on from
  // where it is, or from the start of the target's scene once it has passed
  // that (else from the demo's start), whichever is fewer.
  function mainCost(target) {
    const sceneStart = [...timeline.scenes].reverse().find((s) => s.first <= target)?.first ?? 0;
    const replay = target - (mainKnowsStarts || sceneStart <= mainReached ? sceneStart : 0);
    // A kept frame is shown at once (playing on from it waits for a replay).
    if (demo.paused && kept.get(target % KEPT_FRAMES) === target) return 0;
    if (seekTarget === null && target >= demo.frame) return Math.min(replay, target - demo.frame);
    return replay;
  }

  // Decided on the state before the seek (whether one is on its way).
  function standbyIsNearer(target) {
    if (!standbyIdle() || standby.frame > target || demo.state !== 'running') return false;
    // A pause the module was asked for (?pause-at), until it has come, is
    // the playing one's.
    if (pauseAt !== null && !pauseAtShown && target <= pauseAt) return false;
    return target - standby.frame + 35 < mainCost(target);
  }

  function takeOverWithStandby(target) {
    const playing = worker, playingMode = shownMode;
    worker = standby.worker;
    kept = new Map();
    call('browser_set_speed', demo.speed);
    call('browser_set_loop', demo.loop ? 1 : 0);
    call('browser_seek', target);
    if (!demo.paused) call('browser_set_paused', 0);
    if (standby.mode !== shownMode) fromWorker.mode({ mode: standby.mode });
    demo.takeovers++;
    mainReached = target;
    const playingKnew = mainKnowsStarts;
    mainKnowsStarts = standby.knowsStarts;
    pauseAtShown = true;  // the new one was not asked to pause there
    // The module that played becomes the standby: paused, moved back.
    standby = standbyRecord({ worker: playing, frame: demo.frame, target: standbyFrame(), mode: playingMode,
                              knowsStarts: playingKnew });
    playing.postMessage({ type: 'call', name: 'browser_set_paused', args: [1] });
    playing.postMessage({ type: 'call', name: 'browser_seek', args: [standby.target] });
  }

  // ---- Make it yours ---------------------------------------------------
  //
  // A user's files become the demo's data files in the worker's module
  // (browser_make.cpp: the same code as vgademo-make, with our own median
  // cut for the picture); the page keeps them (in this tab's session
  // storage, so that ?checksums in the tab runs on them too) and starts the
  // demo again on them at the first scene they change. A file that cannot
  // be used leaves the data as it was, with one line naming it.

  const DATA_FILES = { 'plavik.dat': 'swarm', 'kelvine.dat': 'cloud', 'qurak.bmp': 'lens' };
  const MADE_KEY = 'vgademo-made';
  const makePanel = $('make');
  let made = loadMade();        // name -> Uint8Array: the user's data files
  let moduleFiles = null;       // the module's script, wasm and data, to start it again
  let makeRequests = 0;
  const pendingMakes = new Map();
  demo.made = () => Object.keys(made);
  demo.makeErrors = [];
  demo.makeRuns = 0;            // times the demo was started on changed data
  demo.makeTimes = [];

  function loadMade() {
    try {
      const stored = JSON.parse(sessionStorage.getItem(MADE_KEY) ?? '{}');
      return Object.fromEntries(Object.entries(stored).filter(([name]) => name in DATA_FILES)
        .map(([name, text]) => [name, Uint8Array.from(atob(text), (c) => c.charCodeAt(0))]));
    } catch {
      return {};
    }
  }

  function storeMade() {
    const stored = {};
    for (const [name, bytes] of Object.entries(made)) {
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      stored[name] = btoa(text);
    }
    try {
      if (Object.keys(stored).length) sessionStorage.setItem(MADE_KEY, JSON.stringify(stored));
      else sessionStorage.removeItem(MADE_KEY);
    } catch {
      // Too big for the tab's storage: the data plays, but ?checksums has
      // the built-in data.
    }
  }

  function makeStatus(text) {
    $('make-status').textContent = text;
    showMessage(text);
  }

  function makeError(text) {
    demo.makeErrors.push(text);
    makeStatus(text);
  }

  // Asks the worker; resolves with its answer message.
  function askWorker(message, transfer = []) {
    const id = ++makeRequests;
    return new Promise((resolve) => {
      if (!worker) {
        resolve({ error: 'the demo is starting again: try once it plays' });
        return;
      }
      pendingMakes.set(id, resolve);
      worker.postMessage({ ...message, id }, transfer);
    });
  }
  fromWorker.made = fromWorker.read = (message) => {
    pendingMakes.get(message.id)?.(message);
    pendingMakes.delete(message.id);
  };

  async function makeFile(kind, name, input) {
    const began = performance.now();
    const answer = await askWorker({ type: 'make', kind, name, input }, [input]);
    if (answer.error) throw new Error(answer.error);
    // From the request to the file made (the test prints them).
    demo.makeTimes.push({ name, ms: performance.now() - began });
    return new Uint8Array(answer.bytes);
  }

  const PICTURE = /\.(png|jpe?g|webp|gif)$/i;
  const MODEL = /\.(obj|ply|stl)$/i;

  // What a file becomes, by its name: the data file's name, or null.
  function useOf(file) {
    const name = file.name.toLowerCase();
    if (name in DATA_FILES) return name;
    if (PICTURE.test(name)) return 'qurak.bmp';
    if (MODEL.test(name)) return 'kelvine.dat';
    return null;
  }

  async function takeFiles(files) {
    if (!worker || !moduleFiles) {
      makeError('the demo is not loaded yet: drop the files again once it plays');
      return;
    }
    const changed = [];
    for (const file of files) {
      const name = useOf(file);
      if (!name) {
        makeError(`${file.name}: not a picture (.png, .jpg), a model (.obj, .ply, .stl) ` +
                  `or a data file (${Object.keys(DATA_FILES).join(', ')})`);
        continue;
      }
      makeStatus(`reading ${file.name}`);
      try {
        const input = await file.arrayBuffer();
        if (name === file.name.toLowerCase()) made[name] = new Uint8Array(input);
        else made[name] = await makeFile(name === 'qurak.bmp' ? 2 : 1, name, input);
        changed.push(name);
      } catch (error) {
        makeError(`${file.name}: ${error.message ?? error}`);
      }
    }
    if (changed.length) {
      const failed = demo.makeErrors.length && files.length > changed.length;
      playMade(changed, failed ? null : `playing your ${changed.map((n) => DATA_FILES[n]).join(' and ')} data`);
    }
  }

  async function takeWords(event) {
    event.preventDefault();
    if (!worker || !moduleFiles) return;
    const words = [1, 2, 3].map((n) => $(`make-words-${n}`).value.trim());
    const encoded = new TextEncoder().encode(words.join('\0') + '\0');
    makeStatus('laying out the words');
    try {
      made['plavik.dat'] = await makeFile(0, 'plavik.dat', encoded.buffer);
      playMade(['plavik.dat'], 'playing your words');
    } catch (error) {
      makeError(error.message ?? String(error));
    }
  }

  // Starts the demo again on the data as it now is, at the first scene
  // that changed (frame 0 for the built-in data).
  function playMade(changed, text) {
    storeMade();
    const scenes = changed.map((name) => timeline.scenes.find((s) => s.name === DATA_FILES[name])?.first ?? 0);
    restartModule(scenes.length ? Math.min(...scenes) : 0);
    if (text) makeStatus(text);
  }

  async function restartModule(frame) {
    const { script, wasm, data } = moduleFiles;
    worker.terminate();
    worker = null;
    dropStandby();
    kept = new Map();
    mainReached = -1;
    pauseAtShown = false;
    mainKnowsStarts = false;
    for (const resolve of pendingMakes.values()) resolve({ error: 'the demo started again' });
    pendingMakes.clear();
    demo.state = 'loading';
    demo.paused = false;
    demo.frame = -1;
    demo.checksums = [];
    demo.makeRuns++;
    seekTarget = null;
    prerolling = false;
    demo.prerolled = false;
    $('end-screen').hidden = true;
    updateControls();
    try {
      await startWorker(script, wasm.slice(0), data.slice(0));
    } catch (error) {
      fatal(error.message ?? String(error));
      return;
    }
    sendMade();
    startAt = demo.mode === 'play' && frame > 0 ? frame : null;
    pauseAt = null;
    demo.state = 'ready';
    start();
  }

  function sendMade() {
    if (Object.keys(made).length) worker.postMessage({ type: 'files', files: made });
  }

  function backToBuiltIn() {
    if (!worker || !moduleFiles) return;
    made = {};
    for (const n of [1, 2, 3]) $(`make-words-${n}`).value = '';
    playMade([], 'playing the built-in data');
  }

  // A zip of stored (uncompressed) files, with their CRC-32s.
  const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  function crc32(bytes) {
    let c = 0xffffffff;
    for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }
  function zipStored(files) {
    const parts = [];
    const central = [];
    let offset = 0;
    const header = (size) => { const b = new Uint8Array(size); return [b, new DataView(b.buffer)]; };
    for (const [name, bytes] of Object.entries(files)) {
      const nameBytes = new TextEncoder().encode(name);
      const crc = crc32(bytes);
      const [local, l] = header(30);
      l.setUint32(0, 0x04034b50, true); l.setUint16(4, 10, true);
      l.setUint16(10, 0, true); l.setUint16(12, 0x21, true);  // 1980-01-01 00:00
      l.setUint32(14, crc, true); l.setUint32(18, bytes.length, true); l.setUint32(22, bytes.length, true);
      l.setUint16(26, nameBytes.length, true);
      const [entry, e] = header(46);
      e.setUint32(0, 0x02014b50, true); e.setUint16(4, 10, true); e.setUint16(6, 10, true);
      e.setUint16(14, 0x21, true);
      e.setUint32(16, crc, true); e.setUint32(20, bytes.length, true); e.setUint32(24, bytes.length, true);
      e.setUint16(28, nameBytes.length, true); e.setUint32(42, offset, true);
      parts.push(local, nameBytes, bytes);
      central.push(entry, nameBytes);
      offset += 30 + nameBytes.length + bytes.length;
    }
    const centralSize = central.reduce((sum, part) => sum + part.length, 0);
    const [end, d] = header(22);
    d.setUint32(0, 0x06054b50, true);
    d.setUint16(8, central.length / 2, true); d.setUint16(10, central.length / 2, true);
    d.setUint32(12, centralSize, true); d.setUint32(16, offset, true);
    return new Blob([...parts, ...central, end], { type: 'application/zip' });
  }

  async function saveData() {
    if (!worker || !moduleFiles) return;
    const answer = await askWorker({ type: 'read', names: Object.keys(DATA_FILES) });
    if (answer.error) { makeError(answer.error); return; }
    const link = document.createElement('a');
    link.href = URL.createObjectURL(zipStored(answer.files));
    link.download = 'vgademo-data.zip';
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    makeStatus('saved vgademo-data.zip: unpack it and play it with vgademo --data FOLDER');
  }

  let focusBeforeMake = null;
  function toggleMake(open = makePanel.hidden) {
    if (open === !makePanel.hidden) return;
    makePanel.hidden = !open;
    $('make-button').setAttribute('aria-expanded', String(open));
    if (open) {
      focusBeforeMake = document.activeElement;
      $('make-files').focus();
    } else if (focusBeforeMake instanceof HTMLElement && focusBeforeMake.isConnected) {
      focusBeforeMake.focus();
    } else {
      focusPlayer();
    }
  }

  $('make-button').addEventListener('click', (event) => { event.stopPropagation(); toggleMake(); });
  $('make-close').addEventListener('click', () => toggleMake(false));
  $('make-files').addEventListener('change', (event) => {
    takeFiles([...event.target.files]);
    event.target.value = '';
  });
  $('make-words').addEventListener('submit', takeWords);
  $('make-save').addEventListener('click', saveData);
  $('make-builtin').addEventListener('click', backToBuiltIn);
  makePanel.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') { toggleMake(false); event.preventDefault(); }
    // The panel's fields keep their keys from the player's.
    event.stopPropagation();
  });
  for (const event of ['click', 'dblclick', 'pointerdown', 'pointerup', 'touchstart', 'touchend'])
    makePanel.addEventListener(event, (e) => e.stopPropagation());

  // Files dragged over the page: the sign shows until they leave or drop.
  let dragDepth = 0;
  const carriesFiles = (event) => [...(event.dataTransfer?.types ?? [])].includes('Files');
  document.addEventListener('dragenter', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    dragDepth++;
    $('drop-zone').hidden = false;
  });
  document.addEventListener('dragover', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
  });
  document.addEventListener('dragleave', (event) => {
    if (!carriesFiles(event)) return;
    dragDepth = Math.max(0, dragDepth - 1);
    if (dragDepth === 0) $('drop-zone').hidden = true;
  });
  document.addEventListener('drop', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    dragDepth = 0;
    $('drop-zone').hidden = true;
    takeFiles([...event.dataTransfer.files]);
  });

  // ---- Loading ---------------------------------------------------------

  function fail(text, ...nodes) {
    demo.state = 'failed';
    $('loading').hidden = true;
    $('start-screen').hidden = true;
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

  // Starts the demo's worker with the module's files; resolves with what
  // the module says it has.
  function startWorker(script, wasm, data) {
    return new Promise((resolve, reject) => {
      worker = spawnWorker(script, wasm, data, resolve, (text) => {
        if (demo.state === 'loading') reject(new Error(text));
        else fatal(text);
      });
    });
  }

  // A worker with the module loaded; what it says goes to the page while it
  // is the playing one, else to the standby (below).
  function spawnWorker(script, wasm, data, onReady, onError) {
    const spawned = new Worker(fileName('worker.js'));
    spawned.addEventListener('message', ({ data: message }) => {
      if (message.type === 'ready') onReady(message);
      else if (spawned === worker || message.type === 'made' || message.type === 'read') fromWorker[message.type]?.(message);
      else if (spawned === standby.worker) fromStandby(message);
    });
    spawned.addEventListener('error', (event) => {
      event.preventDefault();
      const text = event.message || 'the demo\'s worker failed';
      if (spawned === worker) onError(text);
      else if (spawned === standby.worker) dropStandby(text);
    });
    spawned.postMessage({ type: 'load', script, wasm, data }, [wasm, data]);
    return spawned;
  }

  async function load() {
    $('loading').hidden = false;
    progress.add(0, 0);
    // The module's files (over 500 KB) are asked for once the start screen
    // has been painted: asked for earlier, they compete with its first paint
    // on a slow network.
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const timelineFile = loadTimeline();
    const wasm = fetchCounted('demo.wasm', progress);
    const data = fetchCounted('demo.data', progress);
    const script = fetchCounted('demo.js', progress);
    const [wasmBytes, dataBytes, scriptBytes] = await Promise.all([wasm, data, script]);
    $('loading-text').textContent = 'starting';
    const scriptUrl = URL.createObjectURL(new Blob([scriptBytes], { type: 'text/javascript' }));
    moduleFiles = { script: scriptUrl, wasm: wasmBytes, data: dataBytes };
    const module = await startWorker(scriptUrl, wasmBytes.slice(0), dataBytes.slice(0));
    sendMade();
    exported = new Set(module.exports);
    timeline = (module.timeline && parseTimeline(module.timeline)) ?? (await timelineFile) ?? timeline;
    demo.timelineSource = module.timeline ? 'module' : 'file or fallback';
    $('loading').hidden = true;
    markScenes();
    checkFrameOptions();
    ready();
  }

  markScenes();
  updateControls();
  schedulePresent();

  // The module is built with SIMD (its drawing loops): a function of type
  // () -> v128 doing i32.const 0, i8x16.splat, i8x16.popcnt.
  const SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0,
                                     10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);

  if (location.protocol === 'file:') {
    fail('This page cannot run from a file: serve this folder over HTTP, e.g. ',
         code('python3 -m http.server'), ' in it, and open http://localhost:8000/');
  } else if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail('This browser cannot run WebAssembly, which the demo needs. ' +
         'A current Firefox, Chrome, Edge or Safari can.');
  } else if (!WebAssembly.validate(SIMD_PROBE)) {
    fail('This browser cannot run WebAssembly SIMD, which the demo needs. ' +
         'Firefox or Chrome from 2021 on, or Safari 16.4 or later, can.');
  } else {
    load().catch((error) => fail(`the demo did not load: ${error.message ?? error}`));
  }
})();
