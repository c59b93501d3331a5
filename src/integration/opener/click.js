// Sends links that are meant to open outside the window (target "_blank", or clicked with Ctrl or
// Shift held) to the shell's "open_url" instead. Added to the top-level document at document start;
// it listens on the window in the bubbling phase, so a page handler that cancels the click first wins.
(() => {
  'use strict';
  const OPEN_URL = 'plugin:opener|open_url';
  const EXTERNAL = ['http:', 'https:', 'mailto:', 'tel:'];
  const URL_ = URL;
  const Node_ = Node;
  const MAIN_BUTTON = 0;

  function linkOf(event) {
    for (const node of event.composedPath()) {
      if (node instanceof Node_ && String(node.nodeName).toUpperCase() === 'A') return node;
    }
    return null;
  }

  window.addEventListener('click', (event) => {
    // 1. Clicks the page already handled, other buttons and the Meta and Alt keys are not ours.
    if (event.defaultPrevented || event.button !== MAIN_BUTTON || event.metaKey || event.altKey) return;
    // 2. The link, wherever it sits (shadow trees included).
    const link = linkOf(event);
    if (!link || !link.href) return;
    // 3. Only links meant for a new window.
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    // 4. Only the schemes the desktop opens; anything else is left to the web view.
    let url;
    try {
      url = new URL_(link.href);
    } catch (_) {
      return;
    }
    if (!EXTERNAL.includes(url.protocol)) return;
    event.preventDefault();
    window.__FERROWAY_BRIDGE__.invoke(OPEN_URL, { url: url.href });
  });
})();
