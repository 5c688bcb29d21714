// Sharing a moment: the A-B loop that ?ab= asks for, set once the timeline
// is known, and the link "copy link" gives (the loop's while one is set,
// else the moment's).
import { abOption } from './options.js';
import { abLoop } from './player.js';
import { demo } from './state.js';
import { flash } from './messages.js';
import { timeline } from './timeline.js';

// After the frame options are checked: the loop of ?ab=, if any.
export function applyLoopOption() {
  if (abOption === null) return;
  abLoop.a = abOption.a;
  abLoop.b = abOption.b;
}

const secondsText = (frame) => (frame * timeline.rateDen / timeline.rateNum).toFixed(3).replace(/\.?0+$/, '');

// The page's address opening at `frame`, or looping the A-B loop when both
// its ends are set; and what the flash says of it.
export function shareLink(frame) {
  const url = new URL(location.href);
  for (const name of ['t', 'ab', 'start-at', 'pause-at', 'autoplay']) url.searchParams.delete(name);
  if (abLoop.a !== null && abLoop.b !== null) {
    url.searchParams.set('ab', `${secondsText(abLoop.a)}-${secondsText(abLoop.b)}`);
    return { link: url.toString(), what: 'this loop' };
  }
  url.searchParams.set('t', secondsText(frame));
  return { link: url.toString(), what: 'this moment' };
}

// The <iframe> that embeds the player (?embed) with the current options:
// the moment's or the loop's, 4:3.
export function embedCode(frame) {
  const url = new URL(shareLink(frame).link);
  url.searchParams.set('embed', '');
  const src = url.toString().replace(/embed=(&|$)/, 'embed$1').replaceAll('&', '&amp;');
  return `<iframe src="${src}" width="640" height="480" style="border:0" ` +
    'allow="fullscreen" title="vgademo"></iframe>';
}

export function copyEmbedCode() {
  if (demo.shownFrame < 0) return;
  demo.copiedEmbedCode = embedCode(demo.shownFrame);
  const done = () => flash('Embed code copied');
  navigator.clipboard?.writeText(demo.copiedEmbedCode).then(done, () => flash(demo.copiedEmbedCode))
    ?? flash(demo.copiedEmbedCode);
}
