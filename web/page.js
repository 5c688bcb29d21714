// The page around the WebAssembly demo: starts it, presents its frames on
// the canvas, and offers pause, step, screenshot and fullscreen.
//
// URL options:
//   ?autoplay     start at once instead of on a click
//   ?pause-at=N   pause when frame N is on the screen
//   ?start-at=N   fast-forward (no pacing, nothing shown) to frame N, then play
//   ?square       square pixels (16:10) instead of the 4:3 monitor's shape
//   ?checksums    headless: run on the virtual clock and collect one checksum
//                 line per frame, the same lines as the native --checksums
//
// window.demo holds the state for anyone who looks (the browser test does).
'use strict';

(() => {
  const params = new URLSearchParams(location.search);

  function frameParam(name) {
    if (!params.has(name)) return null;
    const text = params.get(name);
    if (!/^\d+$/.test(text)) {
      reportError(`?${name} wants a frame number, not '${text}'`);
      return null;
    }
    return Number(text);
  }

  const demo = window.demo = {
    mode: params.has('checksums') ? 'checksums' : 'play',
    state: 'loading',        // loading, ready, running, finished, failed
    paused: false,
    frame: -1,               // newest frame received
    shownFrame: -1,          // newest frame put on the canvas
    framesShown: 0,
    frameArrivals: [],       // performance.now() of each frame received (play)
    checksums: [],           // checksum lines (checksums mode)
    stdout: [],
    errors: [],
    status: null,            // exit status of the demo
    startedAt: null,
    finishedAt: null,
    // The emulated clock's figures (real-time play).
    clockStats() {
      if (!module) return null;
      const stat = (which) => module._browser_clock_stat(which);
      return { meanIntervalMs: stat(0), worstLatenessMs: stat(1), missedRefreshes: stat(2),
               realtimeFrames: stat(3) };
    },
  };

  const screenEl = document.getElementById('screen');
  const monitor = document.getElementById('monitor');
  const canvas = document.getElementById('picture');
  const textMode = document.getElementById('text-mode');
  const startButton = document.getElementById('start');
  const message = document.getElementById('message');
  const controls = document.getElementById('controls');
  const pauseButton = document.getElementById('pause');
  const counter = document.getElementById('frame-counter');

  const ctx = canvas.getContext('2d', { alpha: false });
  const image = ctx.createImageData(320, 200);
  let framePending = false;
  let module = null;

  function reportError(text) {
    demo.errors.push(text);
    console.error(text);
    showMessage(text);
  }

  function showMessage(text) {
    message.textContent = text;
    message.hidden = !text;
  }

  window.addEventListener('error', (event) => demo.errors.push(String(event.message)));
  window.addEventListener('unhandledrejection', (event) => demo.errors.push(String(event.reason)));

  if (params.has('square')) document.body.classList.add('square-pixels');
  const pauseAt = frameParam('pause-at');
  const startAt = frameParam('start-at');

  // Newest-frame presentation: frames arrive at the emulated 70.086 Hz, each
  // refresh of the browser shows the newest complete one.
  function present() {
    if (framePending) {
      ctx.putImageData(image, 0, 0);
      framePending = false;
      demo.shownFrame = demo.frame;
      demo.framesShown++;
    }
    requestAnimationFrame(present);
  }

  function updateStatus() {
    const paused = demo.paused && demo.state === 'running';
    pauseButton.textContent = paused ? 'Resume' : 'Pause';
    counter.textContent = demo.frame >= 0 ? `frame ${demo.frame}${paused ? ' (paused)' : ''}` : '';
    document.title = paused ? 'VGA demo (paused)' : 'VGA demo';
  }

  // The clock holds and releases itself (pause-at); the page mirrors it.
  function showPaused(paused) {
    demo.paused = paused;
    updateStatus();
  }

  function setPaused(paused) {
    if (demo.state !== 'running' || demo.mode !== 'play') return;
    module._browser_set_paused(paused ? 1 : 0);
    showPaused(paused);
  }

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
    },
    demoMode(mode) {
      if (mode === 0x13) {
        textMode.hidden = true;
        ctx.fillStyle = '#000';
        ctx.fillRect(0, 0, 320, 200);
      } else {
        textMode.textContent = '';
        textMode.hidden = false;
      }
    },
    demoFrame(rgba, number) {
      image.data.set(rgba);
      framePending = true;
      demo.frame = number;
      demo.frameArrivals.push(performance.now());
      if (number === pauseAt) showPaused(true);
      if (number % 8 === 0 || demo.paused) updateStatus();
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
      updateStatus();
      if (demo.mode === 'checksums') finishChecksums();
      if (status !== 0) reportError(`the demo ended with status ${status}`);
    },
  };

  function finishChecksums() {
    const seconds = ((demo.finishedAt - demo.startedAt) / 1000).toFixed(1);
    showMessage(`checksums: ${demo.checksums.length} frames in ${seconds} s; ` +
                `${demo.stdout.join(' ')}`);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([demo.checksums.join('\n') + '\n'],
                                             { type: 'text/plain' }));
    link.download = 'checksums.txt';
    link.textContent = ' (save)';
    message.append(link);
  }

  function start() {
    if (demo.state !== 'ready') return;
    startButton.hidden = true;
    demo.state = 'running';
    demo.startedAt = performance.now();
    const args = [];
    if (demo.mode === 'checksums') args.push('--checksums');
    if (demo.mode === 'play' && startAt !== null) args.push('--start-at', String(startAt));
    if (demo.mode === 'play' && pauseAt !== null) args.push('--pause-at', String(pauseAt));
    showMessage(demo.mode === 'checksums' ? 'checksums: starting' : '');
    module.callMain(args);
  }

  function screenshot() {
    if (demo.shownFrame < 0) return;
    if (framePending) present();
    const name = `frame-${String(demo.shownFrame).padStart(5, '0')}.png`;
    canvas.toBlob((blob) => {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = name;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, 'image/png');
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else screenEl.requestFullscreen().catch((e) => console.warn(`no fullscreen: ${e.message}`));
  }

  function step() {
    if (demo.paused && demo.state === 'running') module._browser_step();
  }

  // Controls: buttons, keys, and the bar that shows while the mouse moves.
  const actions = {
    pause: () => setPaused(!demo.paused),
    step,
    screenshot,
    fullscreen: toggleFullscreen,
  };
  for (const [id, action] of Object.entries(actions)) {
    document.getElementById(id).addEventListener('click', (event) => {
      action();
      event.currentTarget.blur();
    });
  }
  document.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    const key = event.key;
    if (key === ' ') {
      if (demo.state === 'ready') start();
      else actions.pause();
    } else if (key === 'ArrowRight') {
      step();
    } else if (key === 's' || key === 'S' || key === 'F12') {
      screenshot();
    } else if (key === 'f' || key === 'F') {
      toggleFullscreen();
    } else {
      return;
    }
    event.preventDefault();
  });
  monitor.addEventListener('dblclick', toggleFullscreen);
  // A hidden tab gets its timers throttled to about one a second: hold the
  // clock instead of crawling, and go on when the tab is shown again.
  let pausedWhileHidden = false;
  document.addEventListener('visibilitychange', () => {
    if (document.hidden && demo.state === 'running' && !demo.paused) {
      setPaused(true);
      pausedWhileHidden = demo.paused;
    } else if (!document.hidden && pausedWhileHidden) {
      pausedWhileHidden = false;
      setPaused(false);
    }
  });
  startButton.addEventListener('click', start);

  let hideControls = null;
  document.addEventListener('mousemove', () => {
    controls.classList.add('shown');
    clearTimeout(hideControls);
    hideControls = setTimeout(() => controls.classList.remove('shown'), 2500);
  });

  if (typeof createDemoModule !== 'function') {
    demo.state = 'failed';
    reportError('demo.js did not load: build the page with web/build.sh and serve build-web/');
    return;
  }
  showMessage('loading');
  requestAnimationFrame(present);
  createDemoModule(moduleConfig).then((instance) => {
    module = instance;
    demo.state = 'ready';
    showMessage('');
    if (demo.mode === 'checksums' || params.has('autoplay')) {
      start();
    } else {
      startButton.hidden = false;
      startButton.focus();
    }
  }, (error) => {
    demo.state = 'failed';
    reportError(`the demo did not load: ${error}`);
  });
})();
