#include "engine/chromium/CompositionScript.h"

namespace Vantrel::Engine::Chromium {

// A text field does not expose the boxes of its characters, so an invisible copy of it (same box, font and
// scroll position) is laid over it for the time of one measurement; editable elements are measured with
// ranges. The copy is made inside the page's document, where the page's mutation observers can see it.
const char* const CompositionScript = R"JS((() => {
  const report = globalThis.peltoCompositionBounds;
  if (typeof report !== 'function') return;
  const copied = ['boxSizing', 'width', 'height', 'borderTopWidth', 'borderRightWidth', 'borderBottomWidth',
    'borderLeftWidth', 'borderStyle', 'paddingTop', 'paddingRight', 'paddingBottom', 'paddingLeft', 'fontStyle',
    'fontVariant', 'fontWeight', 'fontStretch', 'fontSize', 'fontFamily', 'lineHeight', 'textAlign',
    'textTransform', 'textIndent', 'letterSpacing', 'wordSpacing', 'tabSize', 'direction'];
  let target = null, start = 0, startNode = null, length = 0, composing = false, reported = null;

  const isField = e => e && (e.tagName === 'INPUT' || e.tagName === 'TEXTAREA');
  const box = r => [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)];

  function fieldBounds(field, from, to) {
    const style = getComputedStyle(field), rect = field.getBoundingClientRect();
    const copy = document.createElement('div');
    for (const name of copied) copy.style[name] = style[name];
    Object.assign(copy.style, {position: 'fixed', left: rect.left + 'px', top: rect.top + 'px', margin: '0',
      visibility: 'hidden', overflow: 'hidden', pointerEvents: 'none', zIndex: '-1'});
    if (field.tagName === 'INPUT') {
      // A single-line field centres its line vertically.
      const inner = field.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
      Object.assign(copy.style, {whiteSpace: 'pre', lineHeight: inner + 'px'});
    } else {
      Object.assign(copy.style, {whiteSpace: 'pre-wrap', overflowWrap: 'break-word'});
    }
    const text = field.value, spans = [];
    copy.append(text.slice(0, from));
    for (let i = from; i < to; ++i) {
      const code = text.charCodeAt(i);
      const pair = code >= 0xd800 && code <= 0xdbff && i + 1 < to;
      const span = document.createElement('span');
      span.textContent = text.slice(i, pair ? i + 2 : i + 1);
      copy.append(span);
      spans.push(span);
      if (pair) { spans.push(span); ++i; }
    }
    copy.append(text.slice(to) || '\u200b');
    (document.body || document.documentElement).append(copy);
    copy.scrollLeft = field.scrollLeft;
    copy.scrollTop = field.scrollTop;
    const bounds = spans.map(span => box(span.getBoundingClientRect()));
    copy.remove();
    return bounds;
  }

  function editableBounds(node, from, to) {
    const range = document.createRange(), bounds = [];
    for (let i = from; i < to; ++i) {
      range.setStart(node, i);
      range.setEnd(node, i + 1);
      bounds.push(box(range.getBoundingClientRect()));
    }
    return bounds;
  }

  // One change is seen both as input and as a selection change; like Chromium, only news are told.
  function tell(from, to, bounds) {
    const text = JSON.stringify({from, to, bounds});
    if (text === reported) return;
    reported = text;
    report(text);
  }

  function measure() {
    if (!composing || !target) return;
    if (isField(target)) {
      const to = Math.min(start + length, target.value.length);
      tell(start, to, fieldBounds(target, start, to));
      return;
    }
    const selection = getSelection();
    const node = selection.focusNode;
    if (!node || node.nodeType !== Node.TEXT_NODE) return;
    const from = node === startNode ? start : Math.max(0, selection.focusOffset - length);
    const to = Math.min(from + length, node.length);
    tell(from, to, editableBounds(node, from, to));
  }

  addEventListener('compositionstart', event => {
    target = event.composedPath()[0];
    composing = true;
    length = 0;
    if (isField(target)) {
      start = Math.min(target.selectionStart ?? 0, target.selectionEnd ?? 0);
    } else {
      const selection = getSelection();
      const range = selection.rangeCount ? selection.getRangeAt(0) : null;
      startNode = range && range.startContainer.nodeType === Node.TEXT_NODE ? range.startContainer : null;
      start = range ? range.startOffset : 0;
    }
  }, true);
  addEventListener('compositionupdate', event => { length = (event.data || '').length; }, true);
  addEventListener('input', event => { if (event.isComposing) measure(); }, true);
  document.addEventListener('selectionchange', measure, true);
  addEventListener('compositionend', () => {
    composing = false;
    target = startNode = null;
    tell(-1, -1, []);
  }, true);
})();
)JS";

} // namespace Vantrel::Engine::Chromium
