// The demo's timeline (its scenes, frame count and frame rate) and the
// frame numbers, times and scene names made from it.
// FALLBACK ONLY: the timeline as `vgademo --timeline` prints it, for a
// module without browser_timeline and a site without timeline.txt.
const FALLBACK_TIMELINE = 'swarm 0 4400 0\ncloud 4400 1025 1\nlens 5425 1681 0\ntotal 7106 125875/1796\n';

export function parseTimeline(text) {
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

export let timeline = parseTimeline(FALLBACK_TIMELINE);

// The module's own timeline or the site's, once loaded.
export function setTimeline(loaded) {
  timeline = loaded;
}

export function sceneOf(frame) {
  return timeline.scenes.find((s) => frame >= s.first && frame < s.first + s.frames) ?? null;
}

// m:ss.mmm of the start of a frame (the end, frame 7106, is 1:41.389).
export function clockText(frame) {
  const ms = Math.floor(frame * 1000 * timeline.rateDen / timeline.rateNum);
  const minutes = Math.floor(ms / 60000);
  const seconds = Math.floor(ms / 1000) % 60;
  return `${minutes}:${String(seconds).padStart(2, '0')}.${String(ms % 1000).padStart(3, '0')}`;
}

export function sceneText(frame) {
  const scene = sceneOf(frame);
  if (!scene) return 'after the last scene';
  return `${scene.name} frame ${frame - scene.first + scene.firstNumber} of ${scene.frames}`;
}

export const secondsToFrames = (seconds) => Math.round(seconds * timeline.rateNum / timeline.rateDen);
