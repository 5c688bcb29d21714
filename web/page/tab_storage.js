// The tab's session storage, where there is one: in a frame whose parent is
// of another site the browser may deny it (reading `sessionStorage` then
// throws), and the page plays on without what it would keep there.
export function tabGet(key) {
  try {
    return sessionStorage.getItem(key);
  } catch {
    return null;
  }
}

// False when it could not be kept (no storage, or full).
export function tabSet(key, value) {
  try {
    sessionStorage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function tabRemove(key) {
  try {
    sessionStorage.removeItem(key);
  } catch {
    // Nothing was kept.
  }
}
