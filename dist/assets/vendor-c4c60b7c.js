// Small shared helpers bundled for every entry document.
export function qs(sel, el = document) { return el.querySelector(sel); }
export function on(el, type, fn) { el.addEventListener(type, fn); return () => el.removeEventListener(type, fn); }
export function fmtBytes(n) {
  const units = ['B', 'KB', 'MB', 'GB'];
  let i = 0;
  while (n >= 1024 && i < units.length - 1) { n /= 1024; i++; }
  return n.toFixed(i ? 1 : 0) + ' ' + units[i];
}
