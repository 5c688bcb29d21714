// What only the page can do, as the module's command runner asks it
// (browser_player.cpp's view): a message on the picture, fullscreen, the
// on-screen display, the progress bar, the statistics, the help, a saved
// frame, the study view's mode, a clip.
import { flash, osd } from './messages.js';
import { screenshot, setFullscreen, setOsd, copyLink } from './player.js';
import { showBar } from './bar.js';
import { toggleHelp } from './bindings.js';
import { clipToFile } from './clip.js';
import { setLook } from './look.js';
import { copyEmbedCode } from './share.js';
import { toggleMake } from './make.js';
import { showStudy } from './study.js';

// The page's own commands (the command table's page-only ones).
const PAGE_ACTIONS = { 'copy-link': copyLink, 'copy-embed-code': copyEmbedCode, 'make-it-yours': () => toggleMake() };
// The action of a key's command line when it is one of them.
export const pageCommand = (line) => PAGE_ACTIONS[line];

export function showView(view) {
  if (view.message !== undefined) {
    flash(view.message);
  } else if (view.flag === 'fullscreen') {
    setFullscreen(view.on);
  } else if (view.flag === 'osd') {
    setOsd(view.on);
  } else if (view.flag !== undefined) {
    setLook(view.flag, view.on);
  } else if (PAGE_ACTIONS[view.action]) {
    PAGE_ACTIONS[view.action]();
  } else if (view.study !== undefined) {
    showStudy(view.study);
  } else if (view.action === 'show-progress') {
    showBar();
  } else if (view.action === 'statistics') {
    // The page's statistics: frame, time and scene on the picture, until
    // asked again.
    setOsd(osd.hidden);
  } else if (view.action === 'help') {
    toggleHelp();
  } else if (view.action === 'screenshot') {
    // The page saves the frame as captured either way: the picture as
    // shown is the browser's own (its screenshot).
    screenshot();
  } else if (view.action === 'clip') {
    clipToFile(view.path);
  }
}
