#include "engine/chromium/PickerScript.h"

namespace Vantrel::Engine::Chromium {

// Chromium draws a drop-down select's list and a colour input's chooser in windows of their own, which
// neither the screencast nor a captured frame shows; this script draws them inside the page instead, only
// while they are open, so the page's layout never changes. Runs in a world of its own.
const char* const PickerScript = R"JS((() => {
  let open = null;
  const shielded = ['pointerdown', 'pointerup', 'pointermove', 'pointerover', 'pointerout', 'pointerenter',
    'pointerleave', 'mousedown', 'mouseup', 'mousemove', 'mouseover', 'mouseout', 'mouseenter', 'mouseleave',
    'click', 'auxclick', 'dblclick', 'contextmenu', 'wheel'];
  const isMenu = (element) => element instanceof HTMLSelectElement && !element.multiple && element.size <= 1 &&
      !element.disabled;
  const isColour = (element) => element instanceof HTMLInputElement && element.type === 'color' &&
      !element.disabled && !element.readOnly;

  function close() {
    if (!open) return;
    const {host, anchor} = open;
    open = null;
    host.remove();
    anchor.focus();
  }

  function commit(anchor, change) {
    if (!change()) return;
    anchor.dispatchEvent(new Event('input', {bubbles: true, composed: true}));
    anchor.dispatchEvent(new Event('change', {bubbles: true}));
  }

  // A popup in the top layer under `anchor` (above it when there is more room there): it takes no place in
  // the page's layout, and its closed shadow root keeps the page's styles and scripts out.
  function show(anchor, css, content, handlers) {
    close();
    const box = anchor.getBoundingClientRect();
    const style = getComputedStyle(anchor);
    const host = document.createElement('pelto-picker');
    host.setAttribute('popover', 'manual');
    const place = (left, top) => {
      for (const [name, value] of Object.entries({position: 'fixed', inset: 'auto', margin: '0', padding: '0',
        border: '0', background: 'transparent', overflow: 'visible', width: 'auto', height: 'auto',
        display: 'block', left: Math.round(left) + 'px', top: Math.round(top) + 'px'}))
        host.style.setProperty(name, value, 'important');
    };
    place(box.left, box.bottom);
    const root = host.attachShadow({mode: 'closed'});
    const sheet = document.createElement('style');
    sheet.textContent = `.popup { box-sizing: border-box; background: #fff; color: #000; border: 1px solid #767676;
      font: ${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}; cursor: default;
      user-select: none; direction: ${style.direction}; }` + css;
    content.classList.add('popup');
    root.append(sheet, content);
    document.documentElement.append(host);
    host.showPopover();
    const height = content.offsetHeight;
    const below = innerHeight - box.bottom, above = box.top;
    if (below < height && above > below) place(box.left, Math.max(0, box.top - height));
    if (box.left + content.offsetWidth > innerWidth) place(Math.max(0, innerWidth - content.offsetWidth), host.getBoundingClientRect().top);
    open = {anchor, host, root, content, ...handlers};
    return open;
  }

  // The list of a drop-down select, as Chromium draws its own: up to twenty rows, the chosen one marked.
  function showSelect(select) {
    const list = document.createElement('div');
    const rows = [];
    const addRow = (text, className, option, disabled) => {
      const row = document.createElement('div');
      row.className = className;
      row.textContent = text;
      row.option = option;
      row.disabled = disabled;
      // Rows keep the colours the page gives its options, as Chromium's list does.
      if (option) {
        const look = getComputedStyle(option);
        if (look.backgroundColor !== 'rgba(0, 0, 0, 0)') row.style.background = look.backgroundColor;
        if (!disabled) row.style.color = look.color;
      }
      rows.push(row);
      list.append(row);
    };
    for (const child of select.children) {
      if (child instanceof HTMLOptGroupElement && !child.hidden) {
        addRow(child.label, 'row group', null, true);
        for (const option of child.children)
          if (option instanceof HTMLOptionElement && !option.hidden)
            addRow(option.label || '\u00a0', 'row indent' + (option.disabled || child.disabled ? ' off' : ''), option,
                   option.disabled || child.disabled);
      } else if (child instanceof HTMLOptionElement && !child.hidden) {
        addRow(child.label || '\u00a0', 'row' + (child.disabled ? ' off' : ''), child, child.disabled);
      } else if (child instanceof HTMLHRElement) {
        addRow('', 'separator', null, true);
      }
    }
    const width = Math.round(select.getBoundingClientRect().width);
    show(select, `
      .popup { min-width: ${width}px; max-height: calc(26em + 2px); overflow-y: auto; }
      .row { padding: 0 6px 0 4px; white-space: pre; line-height: 1.3; }
      .indent { padding-inline-start: 20px; }
      .group { font-weight: bold; }
      .row.off { color: #6d6d6d; }
      .row.active { background: #1967d2 !important; color: #fff !important; }
      .separator { border-top: 1px solid #767676; margin: 2px 0; }`, list, {
      pointer(type, target) {
        const row = target?.closest('.row');
        if (!row || row.disabled) return;
        if (type === 'mousemove') highlight(rows.indexOf(row));
        if (type === 'click') choose(row.option);
      },
      key(event) {
        event.preventDefault();
        const page = Math.max(1, Math.floor(list.clientHeight / (rows[0]?.offsetHeight || 1)) - 1);
        switch (event.key) {
        case 'ArrowDown': highlight(step(active, 1)); break;
        case 'ArrowUp': highlight(step(active, -1)); break;
        case 'PageDown': highlight(step(active, page)); break;
        case 'PageUp': highlight(step(active, -page)); break;
        case 'Home': highlight(step(-1, 1)); break;
        case 'End': highlight(step(rows.length, -1)); break;
        case 'Enter': case ' ': case 'Tab': choose(rows[active]?.option); break;
        case 'Escape': case 'F4': close(); break;
        }
      },
    });
    let active = -1;
    function highlight(index) {
      if (index < 0 || index >= rows.length || !rows[index].option) return;
      rows[active]?.classList.remove('active');
      active = index;
      rows[index].classList.add('active');
      rows[index].scrollIntoView({block: 'nearest'});
    }
    function step(from, by) {
      let index = from, found = from;
      for (let left = Math.abs(by); left > 0;) {
        index += Math.sign(by);
        if (index < 0 || index >= rows.length) break;
        if (rows[index].option && !rows[index].disabled) { found = index; --left; }
      }
      return found;
    }
    function choose(option) {
      close();
      if (option) commit(select, () => !option.selected && (option.selected = true));
    }
    const chosen = rows.findIndex((row) => row.option && row.option.selected);
    highlight(chosen >= 0 ? chosen : step(-1, 1));
  }

  // A colour input's chooser: common colours to click, and the value as text to type (#rrggbb, Enter takes it).
  function showColour(input) {
    const swatches = ['#000000', '#808080', '#c0c0c0', '#ffffff', '#800000', '#ff0000', '#808000', '#ffff00',
      '#008000', '#00ff00', '#008080', '#00ffff', '#000080', '#0000ff', '#800080', '#ff00ff'];
    const panel = document.createElement('div');
    const grid = document.createElement('div');
    grid.className = 'grid';
    for (const colour of swatches) {
      const swatch = document.createElement('div');
      swatch.className = 'swatch';
      swatch.style.background = colour;
      swatch.colour = colour;
      grid.append(swatch);
    }
    const field = document.createElement('input');
    field.value = input.value;
    field.spellcheck = false;
    panel.append(grid, field);
    const take = (colour) => {
      close();
      commit(input, () => {
        const before = input.value;
        input.value = colour;
        return input.value !== before;
      });
    };
    show(input, `
      .popup { padding: 4px; }
      .grid { display: grid; grid-template-columns: repeat(8, 20px); gap: 2px; margin-bottom: 4px; }
      .swatch { width: 20px; height: 20px; box-sizing: border-box; border: 1px solid #767676; }
      input { box-sizing: border-box; width: 100%; font: inherit; }`, panel, {
      pointer(type, target) {
        if (type === 'click' && target?.colour) take(target.colour);
        if (type === 'mousedown' && target === field) return true;
      },
      key(event) {
        if (event.key === 'Escape') { event.preventDefault(); close(); }
        else if (event.key === 'Enter') {
          event.preventDefault();
          if (/^#?[0-9a-f]{6}$/i.test(field.value.trim())) take('#' + field.value.trim().replace('#', '').toLowerCase());
        }
      },
    });
    field.focus();
    field.select();
  }

  // The page hears nothing of what happens in a popup, as of a browser's own; the popup takes the events here,
  // before any listener of the page.
  for (const type of shielded)
    addEventListener(type, (event) => {
      if (!open || event.target !== open.host) return;
      event.stopImmediatePropagation();
      if (type === 'wheel') return;
      const target = open.root.elementFromPoint(event.clientX, event.clientY);
      if (!open.pointer(type, target)) event.preventDefault();
    }, true);

  addEventListener('mousedown', (event) => {
    if (open && event.target !== open.host) {
      if (event.target === open.anchor) event.preventDefault();
      close();
      return;
    }
    if (!open && event.button === 0 && isMenu(event.target)) {
      event.preventDefault();
      event.target.focus();
      showSelect(event.target);
    }
  }, true);
  // Chromium opens its colour chooser on the input's activation, by mouse or by key.
  addEventListener('click', (event) => {
    if (!isColour(event.target)) return;
    event.preventDefault();
    if (!open) showColour(event.target);
  }, true);

  addEventListener('keydown', (event) => {
    if (open) {
      event.stopImmediatePropagation();
      open.key(event);
      return;
    }
    const opens = event.key === ' ' || event.key === 'Enter' || event.key === 'F4' ||
        (event.altKey && (event.key === 'ArrowDown' || event.key === 'ArrowUp'));
    if (opens && isMenu(event.target)) {
      event.preventDefault();
      showSelect(event.target);
    }
  }, true);
  for (const type of ['keypress', 'keyup', 'beforeinput', 'input'])
    addEventListener(type, (event) => {
      if (open && (event.target === open.host || event.target === open.anchor)) event.stopImmediatePropagation();
    }, true);
  addEventListener('blur', () => close());
  addEventListener('resize', () => close());
  addEventListener('scroll', (event) => { if (open && event.target !== open.host) close(); }, true);
})();)JS";

} // namespace Vantrel::Engine::Chromium
