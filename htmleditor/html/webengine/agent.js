// The designer's agent inside the edited page. It runs in an isolated world
// of its own (the page's own scripts never run), switches the document into
// design mode, and answers the engine's calls: kvAgent.call(name, args,
// released) returns {ok, value} or {ok: false, error, name}.
(function () {
  'use strict';
  if (window.kvAgent)
    return;

  const nodes = new Map();   // id -> node, while the engine holds a handle
  const ids = new WeakMap(); // node -> id, for as long as the node lives
  let nextId = 1;
  let dirty = false;
  // Marker keys the window sent after its keys (F24, which keyboards do not have):
  // once one is seen here, every key sent before it was typed.
  let markersSeen = 0;
  let observer = null;
  let host = null;

  const CONTROLS = ['IMG', 'TABLE', 'HR'];

  function ref(node) {
    if (!node)
      return null;
    let id = ids.get(node);
    if (!id) {
      id = nextId++;
      ids.set(node, id);
    }
    nodes.set(id, node);
    return {id: id, type: node.nodeType, tag: node.nodeType === 1 ? node.tagName : ''};
  }

  function node(id) {
    const found = nodes.get(id);
    if (!found)
      throw new DOMException('Unknown node.', 'NotFoundError');
    return found;
  }

  function element(id) {
    const found = node(id);
    if (found.nodeType !== 1)
      throw new TypeError('The node is not an element.');
    return found;
  }

  function ofTag(id, tag) {
    const found = element(id);
    if (found.tagName !== tag)
      throw new TypeError('The element is not ' + tag.toLowerCase() + '.');
    return found;
  }

  function takeRecords() {
    if (observer && observer.takeRecords().length)
      dirty = true;
  }

  function setRange(range) {
    const selection = document.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
  }

  function currentRange() {
    const selection = document.getSelection();
    return selection && selection.rangeCount ? selection.getRangeAt(0) : null;
  }

  // The control a range wraps exactly (a picture, table or line), or null.
  function controlOf(range) {
    if (!range || range.startContainer !== range.endContainer || range.startContainer.nodeType !== 1 ||
        range.endOffset - range.startOffset !== 1)
      return null;
    const child = range.startContainer.childNodes[range.startOffset];
    return child && child.nodeType === 1 && CONTROLS.includes(child.tagName) ? child : null;
  }

  // A caret right after the control, or after the link that is nothing but
  // the control: where typing goes on once a sheet changed it, also where
  // it starts a table cell, a list item or a line.
  function caretAfterControl(control) {
    let after = control;
    const link = control.parentElement;
    if (link && link.tagName === 'A' && link.children.length === 1 && !link.textContent.trim())
      after = link;
    const range = document.createRange();
    range.setStartAfter(after);
    range.collapse(true);
    return range;
  }

  function selectControl(target) {
    const range = document.createRange();
    range.selectNode(target);
    setRange(range);
  }

  function colour(text) {
    const match = /rgba?\((\d+),\s*(\d+),\s*(\d+)(?:,\s*([\d.]+))?\)/.exec(text || '');
    if (match)
      return match[4] !== undefined && parseFloat(match[4]) === 0 ? -1 :
             (parseInt(match[1]) << 16) | (parseInt(match[2]) << 8) | parseInt(match[3]);
    const hex = /^#([0-9a-f]{6})$/i.exec(text || '');
    return hex ? parseInt(hex[1], 16) : -1;
  }

  function hexColour(value) {
    return '#' + ('000000' + (Number(value) & 0xFFFFFF).toString(16)).slice(-6);
  }

  function declareUnicode(root) {
    for (const meta of root.querySelectorAll('meta')) {
      if (meta.hasAttribute('charset'))
        meta.setAttribute('charset', 'unicode');
      if ((meta.getAttribute('http-equiv') || '').toLowerCase() === 'content-type')
        meta.setAttribute('content', 'text/html; charset=unicode');
    }
  }

  function doctype(node) {
    let text = '<!DOCTYPE ' + node.name;
    if (node.publicId)
      text += ' PUBLIC "' + node.publicId + '"';
    if (node.systemId)
      text += (node.publicId ? '' : ' SYSTEM') + ' "' + node.systemId + '"';
    return text + '>';
  }

  function cells(row) {
    return Array.prototype.filter.call(row.children, function (cell) {
      return cell.tagName === 'TD' || cell.tagName === 'TH';
    });
  }

  function cellAround(at) {
    const holder = at.nodeType === 1 ? at : at.parentElement;
    return holder ? holder.closest('td, th') : null;
  }

  // -1, 0 or 1 as the point b = [node, offset] comes before, at or after a.
  function order(a, b) {
    const at = document.createRange();
    at.setStart(a[0], a[1]);
    return at.comparePoint(b[0], b[1]);
  }

  // The points before the first and after the last thing in the row's cells.
  function rowSpan(row) {
    const all = cells(row);
    if (!all.length)
      return null;
    let first = all[0];
    while (first.firstChild)
      first = first.firstChild;
    let last = all[all.length - 1];
    while (last.lastChild)
      last = last.lastChild;
    return {start: [first, 0], end: [last, last.nodeType === 1 ? last.childNodes.length : last.length]};
  }

  // Whether the points from start to end take in everything in the table's
  // cells and something a reader sees beside the table.
  function whollySelected(start, end, table) {
    const rows = table.rows;
    const first = rows.length ? rowSpan(rows[0]) : null;
    const last = rows.length ? rowSpan(rows[rows.length - 1]) : null;
    return !!first && !!last && order(start, first.start) >= 0 && order(last.end, end) >= 0 &&
      !(nothingBetween(start, first.start) && nothingBetween(last.end, end));
  }

  // Whether nothing a reader sees lies between two points, in either order.
  function nothingBetween(a, b) {
    const forward = order(a, b) >= 0;
    const gap = document.createRange();
    gap.setStart(...(forward ? a : b));
    gap.setEnd(...(forward ? b : a));
    // Only what lies wholly in the gap: a table the gap starts or ends in
    // (one nested in a cell) is not in it.
    return !gap.toString().trim() &&
      !Array.prototype.some.call(document.querySelectorAll('img, hr, table, input, object, iframe'), function (seen) {
        const around = document.createRange();
        around.selectNode(seen);
        return gap.compareBoundaryPoints(Range.START_TO_START, around) <= 0 &&
          gap.compareBoundaryPoints(Range.END_TO_END, around) >= 0;
      });
  }

  // Editing commands by the designer's numbers.
  const COMMANDS = {
    43: 'undo', 29: 'redo', 15: 'copy', 16: 'cut', 26: 'paste', 2150: 'insertHorizontalRule', 52: 'bold',
    56: 'italic', 63: 'underline', 91: 'strikeThrough', 2230: 'removeFormat', 2186: 'indent', 2187: 'outdent',
    59: 'justifyLeft', 60: 'justifyRight', 57: 'justifyCenter', 50: 'justifyFull', 2185: 'insertUnorderedList',
    2184: 'insertOrderedList', 18: 'fontName', 19: 'fontSize', 55: 'foreColor', 51: 'backColor'
  };
  const LATCHING = ['bold', 'italic', 'underline', 'strikeThrough', 'justifyLeft', 'justifyRight', 'justifyCenter',
                    'justifyFull', 'insertUnorderedList', 'insertOrderedList'];
  // Clipboard commands run through the browser; the engine does them.
  const CLIPBOARD = ['copy', 'cut', 'paste'];
  // Commands that move the lines' text into new elements.
  const LISTS = ['insertUnorderedList', 'insertOrderedList'];

  // The format the next typed text takes, at a caret: what the user set
  // (Ctrl+B) is kept only as long as the caret is not moved.
  const TYPING_STATES = ['bold', 'italic', 'underline', 'strikeThrough'];
  const TYPING_VALUES = ['fontName', 'fontSize', 'foreColor', 'backColor'];

  function typingFormat() {
    const format = {};
    for (const name of TYPING_STATES)
      format[name] = document.queryCommandState(name);
    for (const name of TYPING_VALUES)
      format[name] = document.queryCommandValue(name);
    return format;
  }

  function setTypingFormat(format) {
    for (const name of TYPING_STATES)
      if (document.queryCommandState(name) !== format[name])
        document.execCommand(name, false);
    for (const name of TYPING_VALUES)
      if (format[name] && document.queryCommandValue(name) !== format[name])
        document.execCommand(name, false, format[name]);
  }

  // A function that puts the selection back where it is now in the text,
  // and at a caret the typing format too: the list commands put the line's
  // contents into new nodes and leave the caret at the start of the line,
  // where the next typed text would land in front of it. A point on an
  // empty line is left to the command.
  function keptSelection() {
    const range = currentRange();
    if (!range || !document.body || isEmptyLine(range.startContainer) || isEmptyLine(range.endContainer))
      return null;
    const start = textPosition(range.startContainer, range.startOffset);
    const end = textPosition(range.endContainer, range.endOffset);
    const format = range.collapsed ? typingFormat() : null;
    return function () {
      const back = document.createRange();
      back.setStart(...pointAt(start));
      back.setEnd(...pointAt(end));
      setRange(back);
      if (format)
        setTypingFormat(format);
    };
  }

  function isEmptyLine(node) {
    return node.nodeType === 1 && !node.textContent && !node.querySelector('img, hr, table');
  }

  // A point as what comes before it in the body: the characters of its text
  // and the pictures, lines and tables (each one more, after its own text).
  // A point at the start of a line is kept there, not at the end of what
  // comes before.
  function textPosition(node, offset) {
    const before = document.createRange();
    before.setStart(document.body, 0);
    before.setEnd(node, offset);
    let count = before.toString().length;
    for (const control of document.body.querySelectorAll('img, hr, table'))
      if (order([control.parentNode, Array.prototype.indexOf.call(control.parentNode.childNodes, control) + 1],
                [node, offset]) >= 0)
        ++count;
    const previous = node.nodeType === 1 && offset > 0 ? node.childNodes[offset - 1] : null;
    const atStart = node.nodeType === 3 ? offset === 0 :
      !previous || (previous.nodeType === 1 && !CONTROLS.includes(previous.tagName) && !previous.textContent);
    return {count: count, atStart: atStart};
  }

  function pointAt(position) {
    let count = position.count;
    let found = null;
    let last = [document.body, 0];
    const after = function (child) {
      return [child.parentNode, Array.prototype.indexOf.call(child.parentNode.childNodes, child) + 1];
    };
    const walk = function (parent) {
      for (let child = parent.firstChild; child && !found; child = child.nextSibling) {
        if (child.nodeType === 3) {
          if (count < child.length || (count === child.length && !position.atStart))
            found = [child, count];
          else
            count -= child.length;
          last = [child, child.length];
          continue;
        }
        if (child.nodeType !== 1)
          continue;
        if (child.tagName !== 'IMG' && child.tagName !== 'HR')
          walk(child);
        if (found || !CONTROLS.includes(child.tagName))
          continue;
        if (count === 0) {
          found = [child.parentNode, Array.prototype.indexOf.call(child.parentNode.childNodes, child)];
          continue;
        }
        --count;
        last = after(child);
        if (count === 0 && !position.atStart)
          found = last;
      }
    };
    walk(document.body);
    return found || last;
  }

  // Takes the background colour off the selected text, or off what is
  // typed next at a caret.
  // Where the text typed next is to be plain: a caret in highlighted text
  // whose highlight was taken away (as a text position), else null.
  let plainTyping = null;

  // Takes the background colour off the range, as one editing step. The
  // engine leaves an empty style attribute on an element that keeps others:
  // it goes too, so the markup is as if never highlighted.
  function unhighlight(range) {
    setRange(range);
    const styled = new MutationObserver(function () {});
    styled.observe(document, {subtree: true, attributes: true, attributeFilter: ['style']});
    document.execCommand('backColor', false, 'transparent');
    for (const record of styled.takeRecords())
      if (record.target.getAttribute('style') === '')
        record.target.removeAttribute('style');
    styled.disconnect();
  }

  // At a caret the engine keeps no "no background" for the next typing: the
  // text typed there is made plain once it stands in the page.
  function removeHighlight() {
    const range = currentRange();
    if (!range)
      return '';
    if (!range.collapsed) {
      unhighlight(range);
      return '';
    }
    document.execCommand('backColor', false, 'transparent');  // a colour chosen for the typing goes
    plainTyping = colour(document.queryCommandValue('backColor')) >= 0 ?
      textPosition(range.startContainer, range.startOffset).count : null;
    return '';
  }

  function caretCount() {
    const range = currentRange();
    return range && range.collapsed ? textPosition(range.startContainer, range.startOffset).count : null;
  }

  function makeTypedTextPlain(event) {
    if (plainTyping === null || !event.inputType.startsWith('insert') || event.inputType === 'insertParagraph')
      return;
    const end = currentRange();
    const start = plainTyping;
    plainTyping = null;
    if (!end || !end.collapsed)
      return;
    const typed = document.createRange();
    typed.setStart(...pointAt({count: start, atStart: false}));
    typed.setEnd(end.startContainer, end.startOffset);
    if (typed.collapsed)
      return;
    unhighlight(typed);
    document.getSelection().collapseToEnd();
  }

  function commandName(command) {
    const name = COMMANDS[command];
    if (!name)
      throw new DOMException('The command ' + command + ' is not supported.', 'NotSupportedError');
    return name;
  }

  // The change a designer command is making, while it runs: the element it
  // changes and what has happened to the page since it began.
  let change = null;

  // Takes back one recorded mutation, node for node: the engine's own undo
  // steps hold the nodes they changed, so the page must get the very same
  // nodes back, not copies.
  function revert(record) {
    if (record.type === 'attributes') {
      if (record.oldValue === null)
        record.target.removeAttribute(record.attributeName);
      else
        record.target.setAttribute(record.attributeName, record.oldValue);
    } else if (record.type === 'characterData') {
      record.target.data = record.oldValue;
    } else {
      for (const added of record.addedNodes)
        if (added.parentNode === record.target)
          added.remove();
      for (const removed of record.removedNodes)
        record.target.insertBefore(removed, record.nextSibling);
    }
  }

  // The element whose markup holds every change of the records: the
  // command's own element when it does, else the nearest element around
  // all the changed nodes; in a table, the whole outermost table (the
  // markup of a part of one means nothing outside it).
  function changedElement(records, target) {
    const inTarget = function (record) {
      return target.contains(record.target) ||
        Array.prototype.includes.call(record.removedNodes, target) ||
        Array.prototype.includes.call(record.addedNodes, target);
    };
    let around = target;
    // A change inside a node since taken out is part of taking it out.
    const shown = records.filter(function (record) { return record.target.isConnected; });
    if (!shown.every(inTarget)) {
      around = shown[0].target;
      for (const record of shown)
        while (around && !around.contains(record.target))
          around = around.parentNode;
    }
    if (!around || around.nodeType !== 1)
      return null;
    for (let table = around.closest('table'); table; table = table.parentElement && table.parentElement.closest('table'))
      around = table;
    return around;
  }

  // A point as the child indices from `root` down to its node, and its offset.
  function pathOf(root, node, offset) {
    const path = [];
    for (let at = node; at !== root; at = at.parentNode) {
      if (!at || !at.parentNode)
        return null;
      path.unshift(Array.prototype.indexOf.call(at.parentNode.childNodes, at));
    }
    return {path: path, offset: offset};
  }

  function pointOf(root, point) {
    let at = root;
    for (const index of point.path) {
      at = at && at.childNodes[index];
      if (!at)
        return null;
    }
    const length = at.nodeType === 1 ? at.childNodes.length : at.length;
    return point.offset <= length ? [at, point.offset] : null;
  }

  // The parent whose children a change replaced, with its children after
  // the change (and copies of them) and those that hold a change. A table
  // or an element whose own attributes changed is replaced whole; else the
  // element's children that changed, so that the line around them stays as
  // it is. Null when the change cannot be replaced (the body or the
  // document itself changed whole).
  function changedSpan(records, around) {
    const own = function (type) {
      return records.some(function (record) { return record.target === around && record.type === type; });
    };
    const whole = around.tagName === 'TABLE' || own('attributes') || !own('childList');
    const parent = whole ? around.parentNode : around;
    if (!parent || parent.nodeType !== 1 || (whole && (around === document.body || around === document.documentElement)))
      return null;
    const touched = new Set();
    if (whole)
      touched.add(around);
    else
      for (const record of records)
        for (let at = record.target; at && at !== parent; at = at.parentNode)
          if (at.parentNode === parent)
            touched.add(at);
    const after = Array.prototype.slice.call(parent.childNodes);
    return {parent: parent, after: after, copies: after.map(function (child) { return child.cloneNode(true); }),
            touched: touched};
  }

  // The span's children that differ from `before` (the children once the
  // change was taken back): all between the first and the last `last`
  // that are the same nodes before and after and hold no change.
  function narrow(span, before) {
    const after = span.after;
    const kept = function (a, b) { return a === b && !span.touched.has(a); };
    let first = 0;
    while (first < after.length && first < before.length && kept(after[first], before[first]))
      ++first;
    let last = 0;
    while (last < after.length - first && last < before.length - first &&
           kept(after[after.length - 1 - last], before[before.length - 1 - last]))
      ++last;
    span.first = first;
    span.last = last;
    span.made = span.copies.slice(first, after.length - last);
  }

  // Where the caret is inside the span's children after the change: the
  // child's index and the point's path in it; null when in none of them.
  function caretIn(span, range) {
    for (let index = 0; index < span.after.length; ++index)
      if (span.after[index].contains(range.startContainer))
        return {index: index, point: pathOf(span.after[index], range.startContainer, range.startOffset)};
    return null;
  }

  // The caret once a change was made again as `nodes` (the span's changed
  // children): where it was inside them, else after them.
  function caretAfterChange(span, caret, nodes) {
    const back = document.createRange();
    const inNodes = caret && caret.point && caret.index >= span.first && caret.index - span.first < nodes.length;
    const point = inNodes && pointOf(nodes[caret.index - span.first], caret.point);
    if (point)
      back.setStart(point[0], point[1]);
    else if (nodes.length)
      back.setStartAfter(nodes[nodes.length - 1]);
    else
      back.setStart(span.parent, span.first);
    back.collapse(true);
    return back;
  }

  // Runs `edit` with `parent` as the page's editable root: the engine puts
  // a table pasted at the end or start of a line after or before that
  // line, unless the line is the root.
  function editedIn(parent, edit) {
    if (parent === document.body || parent.nodeType !== 1 || parent.closest('td, th')) {
      edit();
      return;
    }
    const editable = parent.getAttribute('contenteditable');
    const range = currentRange();
    document.designMode = 'off';
    parent.setAttribute('contenteditable', 'true');
    setRange(range);
    try {
      edit();
    } finally {
      if (editable === null)
        parent.removeAttribute('contenteditable');
      else
        parent.setAttribute('contenteditable', editable);
      document.designMode = 'on';
      takeRecords();
    }
  }

  // The nodes the engine's edit put in place of the span: the children
  // between the kept outer ones, one for each node made and of its kind.
  function placedNodes(span, before, made) {
    const now = Array.prototype.slice.call(span.parent.childNodes);
    const count = now.length - span.first - span.last;
    // Where something was only taken out, the engine may leave a line
    // break to keep the line.
    const placeholders = !made.length && now.slice(span.first, span.first + count).every(function (node) {
      return node.nodeName === 'BR';
    });
    if (count !== made.length && !placeholders)
      return null;
    for (let index = 0; index < span.first; ++index)
      if (now[index] !== before[index])
        return null;
    for (let index = 1; index <= span.last; ++index)
      if (now[now.length - index] !== before[before.length - index])
        return null;
    const placed = now.slice(span.first, span.first + made.length);
    const same = placed.every(function (node, index) { return node.isEqualNode(made[index]); });
    return same ? placed : null;
  }

  // The engine's handles of the nodes a change made go over to the nodes
  // the edit placed in their stead, node for node.
  function moveIds(from, to) {
    const id = ids.get(from);
    if (id) {
      ids.set(to, id);
      nodes.set(id, to);
    }
    for (let a = from.firstChild, b = to.firstChild; a && b; a = a.nextSibling, b = b.nextSibling)
      moveIds(a, b);
  }

  // The engine turns blanks beside a replaced range into non-breaking
  // spaces, as if the text on both sides met; the nearest text on each side
  // shows other letters while the edit runs. The returned function puts
  // the blanks back: each letter is swapped for one, so the engine's undo
  // steps, which count letters, stay right.
  function maskBlanksAround(range) {
    const kept = [];
    const mask = function (text, trailing) {
      if (!text)
        return;
      const pattern = trailing ? /[ \t\r\n]+$/ : /^[ \t\r\n]+/;
      const blanks = pattern.exec(text.data);
      if (!blanks)
        return;
      const original = text.data;
      const at = blanks.index;
      text.data = original.slice(0, at) + 'x'.repeat(blanks[0].length) + original.slice(at + blanks[0].length);
      kept.push({text: text, original: original, masked: text.data});
    };
    mask(textBeside(range, true), true);
    mask(textBeside(range, false), false);
    return function () {
      for (const each of kept)
        if (each.text.data === each.masked)
          each.text.data = each.original;
      takeRecords();
    };
  }

  // The nearest text with letters before (or after) the range, in its block.
  function textBeside(range, before) {
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    let found = null;
    for (let text = walker.nextNode(); text; text = walker.nextNode()) {
      if (!text.data.length)
        continue;
      const where = range.comparePoint(text, 0);
      if (before && where < 0 && !range.intersectsNode(text))
        found = text;
      else if (!before && where > 0)
        return text;
    }
    return found;
  }

  const api = {
    documentElement: function () { return ref(document.documentElement); },
    body: function () { return ref(document.body); },
    elementById: function (id) { return ref(document.getElementById(id)); },
    serialize: function (declare) {
      const parts = [];
      for (let child = document.firstChild; child; child = child.nextSibling) {
        if (child.nodeType === 10) {
          parts.push(doctype(child));
        } else if (child.nodeType === 1) {
          const copy = child.cloneNode(true);
          if (declare)
            declareUnicode(copy);
          parts.push(copy.outerHTML);
        } else if (child.nodeType === 8) {
          parts.push('<!--' + child.data + '-->');
        }
      }
      return parts.join('\r\n');
    },
    isDirty: function () { takeRecords(); return dirty; },
    markersSeen: function () { return markersSeen; },
    setDirty: function (value) { takeRecords(); dirty = !!value; },

    createElement: function (tag) { return ref(document.createElement(tag)); },
    createComment: function (text) { return ref(document.createComment(text)); },
    nextSibling: function (id) { return ref(node(id).nextSibling); },
    parentNode: function (id) {
      const parent = node(id).parentNode;
      return ref(parent && parent.nodeType !== 9 ? parent : null);
    },
    parentElement: function (id) { return ref(node(id).parentElement); },
    appendChild: function (parent, child) { return ref(node(parent).appendChild(node(child))); },
    insertBefore: function (parent, child, before) {
      return ref(node(parent).insertBefore(node(child), node(before)));
    },
    removeNode: function (id) { node(id).remove(); return ref(node(id)); },
    // The nodes themselves move, and normalize() joins the text that meets
    // as the DOM moves a range in it: a caret there stays at its character.
    moveChildren: function (fromId, toId) {
      const from = node(fromId);
      const to = element(toId);
      if (from.contains(to))
        throw new DOMException('The new child element contains the parent.', 'HierarchyRequestError');
      while (from.firstChild)
        to.appendChild(from.firstChild);
      to.normalize();
    },

    getAttribute: function (id, name) { return element(id).getAttribute(name); },
    setAttribute: function (id, name, value) { element(id).setAttribute(name, value); },
    removeAttribute: function (id, name) { element(id).removeAttribute(name); },
    getUrl: function (id, name) {
      const value = element(id).getAttribute(name);
      if (value === null)
        return '';
      try {
        return new URL(value.trim(), document.baseURI).href;
      } catch (error) {
        return value;  // not an address: as written
      }
    },
    getText: function (id, what) {
      const target = element(id);
      return what === 0 ? target.innerText : what === 1 ? target.innerHTML : target.outerHTML;
    },
    setText: function (id, what, value) {
      const target = element(id);
      if (what === 0)
        target.innerText = value;
      else if (what === 1)
        target.innerHTML = value;
      else
        throw new DOMException('This element\'s outer markup cannot be set.', 'NoModificationAllowedError');
    },
    getStyle: function (id, name) { return element(id).style.getPropertyValue(name); },
    setStyle: function (id, name, value) { element(id).style.setProperty(name, value); },
    removeStyle: function (id, name) { element(id).style.removeProperty(name); },

    length: function (id, rows) {
      return rows ? ofTag(id, 'TABLE').rows.length : cells(ofTag(id, 'TR')).length;
    },
    item: function (id, rows, index) {
      const items = rows ? ofTag(id, 'TABLE').rows : cells(ofTag(id, 'TR'));
      return index >= 0 && index < items.length ? ref(items[index]) : null;
    },
    insertRow: function (id, index) { return ref(ofTag(id, 'TABLE').insertRow(index)); },
    deleteRow: function (id, index) { ofTag(id, 'TABLE').deleteRow(index); },
    insertCell: function (id, index) { return ref(ofTag(id, 'TR').insertCell(index)); },
    deleteCell: function (id, index) { ofTag(id, 'TR').deleteCell(index); },
    rowIndex: function (id) { return ofTag(id, 'TR').rowIndex; },
    cellIndex: function (id) {
      const cell = element(id);
      return cell.parentElement && cell.parentElement.tagName === 'TR' ? cells(cell.parentElement).indexOf(cell) : -1;
    },

    selection: function () {
      const range = currentRange();
      if (!range)
        return document.body ? {kind: 1, element: ref(document.body)} : {kind: 0, element: null};
      const control = controlOf(range);
      if (control)
        return {kind: 2, element: ref(control)};
      let container = range.commonAncestorContainer;
      if (container.nodeType !== 1)
        container = container.parentElement;
      return {kind: container ? 1 : 0, element: ref(container)};
    },
    select: function (id, mode) {
      const target = node(id);
      const range = document.createRange();
      if (mode === 0) {
        range.selectNode(target);
      } else if (mode === 1) {
        range.selectNodeContents(target);
      } else if (mode === 4) {
        range.setStartAfter(target);
        range.collapse(true);
      } else {
        const end = target.nodeType === 3 ? target.length : target.childNodes.length;
        range.setStart(target, mode === 2 ? 0 : end);
        range.collapse(true);
      }
      setRange(range);
    },
    // 0: the range lies in no table row, or inside one cell; 1: it covers
    // the rows first to last whole, side by side in one section; 2: it takes
    // in cells that are not whole rows, or more than the rows.
    selectedRows: function () {
      const range = currentRange();
      const none = {coverage: 0, first: null, last: null};
      if (!range || range.collapsed)
        return none;
      const start = [range.startContainer, range.startOffset];
      const end = [range.endContainer, range.endOffset];
      const startCell = cellAround(range.startContainer);
      if (startCell && startCell === cellAround(range.endContainer))
        return none;
      const touched = Array.prototype.filter.call(document.querySelectorAll('tr'), function (row) {
        const span = rowSpan(row);
        return span && order(start, span.end) > 0 && order(span.start, end) > 0;
      });
      // A table that lies wholly in the selection is text like the rest of
      // it, and a row of a table nested in a selected row goes with that row.
      const rows = touched.filter(function (row) {
        return !whollySelected(start, end, row.closest('table')) &&
          !touched.some(function (other) { return other !== row && other.contains(row); });
      });
      if (!rows.length)
        return none;
      const first = rows[0];
      const last = rows[rows.length - 1];
      const adjoining = rows.every(function (row, index) {
        return row.parentNode === first.parentNode && (index === 0 || row.previousElementSibling === rows[index - 1]);
      });
      if (!adjoining || !nothingBetween(start, rowSpan(first).start) || !nothingBetween(rowSpan(last).end, end))
        return {coverage: 2, first: null, last: null};
      return {coverage: 1, first: ref(first), last: ref(last)};
    },
    selectionHtml: function () {
      const range = currentRange();
      if (!range || range.collapsed)
        return '';
      const holder = document.createElement('div');
      holder.appendChild(range.cloneContents());
      return holder.innerHTML;
    },
    removeSelectedControls: function () {
      const control = controlOf(currentRange());
      if (!control)
        return;
      const parent = control.parentNode;
      const index = Array.prototype.indexOf.call(parent.childNodes, control);
      control.remove();
      const range = document.createRange();
      range.setStart(parent, index);
      range.collapse(true);
      setRange(range);
    },
    pasteHtml: function (html) {
      if (!currentRange())
        throw new DOMException('There is no text range to paste into.', 'InvalidStateError');
      document.execCommand('insertHTML', false, html);
    },

    commandStatus: function (command) {
      const name = COMMANDS[command];
      if (!name)
        return 0;
      if (CLIPBOARD.includes(name)) {
        const range = currentRange();
        return name === 'paste' || (range && !range.collapsed) ? 3 : 1;
      }
      if (!document.queryCommandSupported(name))
        return 0;
      let status = 1;
      if (document.queryCommandEnabled(name))
        status |= 2;
      if (LATCHING.includes(name) && document.queryCommandState(name))
        status |= 4;
      return status;
    },
    execCommand: function (command, argument) {
      const name = commandName(command);
      if (CLIPBOARD.includes(name))
        return name;  // the engine triggers the browser's own action
      if (name === 'backColor' && Number(argument) < 0)
        return removeHighlight();
      let value = argument;
      if (name === 'foreColor' || name === 'backColor')
        value = hexColour(argument);
      else if (name === 'fontSize')
        value = String(argument);
      const kept = LISTS.includes(name) ? keptSelection() : null;
      if (!document.execCommand(name, false, value === null ? undefined : value))
        throw new DOMException('The command ' + name + ' could not be carried out.', 'NotSupportedError');
      if (kept)
        kept();
      return '';
    },
    commandValue: function (command) {
      const name = commandName(command);
      const value = document.queryCommandValue(name);
      if (name === 'foreColor' || name === 'backColor')
        return colour(value);
      if (name === 'fontSize')
        return parseInt(value, 10) || 0;
      if (name === 'fontName')  // the first face of a list, without quotes
        return value.split(',')[0].trim().replace(/^["']|["']$/g, '');
      return value;
    },

    // A command is about to change the element (its contents, or take it
    // out of the page): everything it changes until endChange is noted.
    beginChange: function (id) {
      const target = element(id);
      // The observer is told of the records between the engine's calls;
      // they are kept in order.
      const seen = [];
      const recorder = new MutationObserver(function (records) { seen.push(...records); });
      recorder.observe(document, {subtree: true, childList: true, attributes: true, attributeOldValue: true,
                                  characterData: true, characterDataOldValue: true});
      change = {target: target, recorder: recorder, seen: seen, connected: target.isConnected,
                control: controlOf(currentRange())};
    },
    // What the command changed becomes one native editing step: the page
    // goes back to what it was, and the changed nodes are replaced with
    // their new markup (or deleted) as the engine's own edit, which Undo and
    // Redo take back and put back in their order among the user's typing.
    // The caret stays where it was inside the changed nodes, else goes
    // after them; a selected picture or table is left with the caret after
    // it. False when the change could not be made a step; it stays made.
    endChange: function () {
      if (!change)
        return true;
      const records = change.seen.concat(change.recorder.takeRecords());
      change.recorder.disconnect();
      let around = records.length && change.connected ? changedElement(records, change.target) : null;
      const control = change.control;
      change = null;
      if (around && !around.isConnected) {
        // Taken out of the page: the change is to the parent it left.
        const removal = records.find(function (record) {
          return Array.prototype.includes.call(record.removedNodes, around);
        });
        around = removal && removal.target.isConnected ? changedElement(records, removal.target) : null;
      }
      // Changes only to nodes outside the page leave it as it was.
      if (!records.some(function (record) { return record.target.isConnected; }))
        return true;
      if (control && control.isConnected)
        setRange(caretAfterControl(control));
      const span = around && changedSpan(records, around);
      if (!span)
        return false;
      const range = currentRange();
      const caret = range && caretIn(span, range);
      for (let index = records.length - 1; index >= 0; --index)
        revert(records[index]);
      takeRecords();
      const before = Array.prototype.slice.call(span.parent.childNodes);
      narrow(span, before);
      const made = span.made;
      const replaced = document.createRange();
      replaced.setStart(span.parent, span.first);
      replaced.setEnd(span.parent, before.length - span.last);
      setRange(replaced);
      const holder = document.createElement('div');
      for (const child of made)
        holder.appendChild(child.cloneNode(true));
      const masked = maskBlanksAround(replaced);
      let done = false;
      editedIn(span.parent, function () {
        if (made.length)
          done = document.execCommand('insertHTML', false, holder.innerHTML);
        else if (!replaced.collapsed)
          done = document.execCommand('delete', false);
      });
      masked();
      const placed = placedNodes(span, before, made);
      if (!placed) {
        // The engine's edit went wrong: it is taken back, and the change
        // made as the command made it.
        if (done)
          document.execCommand('undo', false);
        masked();
        const now = Array.prototype.slice.call(span.parent.childNodes);
        const next = now[now.length - span.last] || null;
        for (const child of now.slice(span.first, now.length - span.last))
          child.remove();
        for (const child of made)
          span.parent.insertBefore(child, next);
        setRange(caretAfterChange(span, caret, made));
        takeRecords();
        return false;
      }
      placed.forEach(function (node, index) { moveIds(span.after[span.first + index], node); });
      setRange(caretAfterChange(span, caret, placed));
      return true;
    },

    // The caret as a place in the text, to be put back in the same place
    // of the page loaded again; null when there is none.
    caretPosition: function () {
      const range = currentRange();
      return range && document.body && document.body.contains(range.startContainer) ?
        textPosition(range.startContainer, range.startOffset) : null;
    },
    placeCaret: function (position) {
      if (!position || !document.body)
        return;
      const back = document.createRange();
      back.setStart(...pointAt(position));
      back.collapse(true);
      setRange(back);
    },
    // Where the selection shows in the window: the selected control's box,
    // the caret's line or the selected text; a caret that has no box of its
    // own (in an empty cell, between elements) shows where its element is.
    // Null without a selection.
    selectionBounds: function () {
      const range = currentRange();
      if (!range)
        return null;
      const control = controlOf(range);
      let box = control ? control.getBoundingClientRect() : range.getBoundingClientRect();
      if (!control && !box.width && !box.height) {
        const at = range.startContainer.nodeType === 1 ? range.startContainer : range.startContainer.parentElement;
        const beside = at && at.childNodes[range.startOffset];
        box = (beside && beside.nodeType === 1 ? beside : at || document.body).getBoundingClientRect();
      }
      return {x: box.left, y: box.top, width: box.width, height: box.height};
    },

    // The appended node becomes one native editing step at the end of its
    // parent: Undo and Redo then take it out and put it back.
    recordInsertion: function (id, parentId) {
      const inserted = node(id);
      const parent = node(parentId);
      const token = 'kv' + id + '-' + Date.now();
      const copy = inserted.cloneNode(true);
      if (copy.nodeType !== 1)
        return false;
      copy.setAttribute('data-kv-insertion', token);
      inserted.remove();
      const range = document.createRange();
      range.selectNodeContents(parent);
      range.collapse(false);
      setRange(range);
      document.execCommand('insertHTML', false, copy.outerHTML);
      const placed = document.querySelector('[data-kv-insertion="' + token + '"]');
      if (!placed) {
        parent.appendChild(inserted);
        return false;
      }
      placed.removeAttribute('data-kv-insertion');
      // The paste leaves the caret in a table's last cell; typing goes on
      // after the inserted element, as after a picture or a link.
      if (placed.tagName === 'TABLE') {
        const after = document.createRange();
        after.setStartAfter(placed);
        after.collapse(true);
        setRange(after);
      }
      ids.delete(inserted);
      ids.set(placed, id);
      nodes.set(id, placed);
      return true;
    }
  };

  window.kvAgent = {
    call: function (name, args, released) {
      for (const id of released)
        nodes.delete(id);
      try {
        const value = api[name].apply(null, args);
        return {ok: true, value: value === undefined ? null : value};
      } catch (error) {
        return {ok: false, error: String(error && error.message || error), name: error && error.name || ''};
      }
    }
  };

  // Empty cells keep a size to click into. The sheet is the designer's
  // alone: it is not in the document, so no saved template carries it.
  function showEmptyCells() {
    try {
      const sheet = new CSSStyleSheet();
      sheet.replaceSync('td:empty::after, th:empty::after { content: "\\a0"; display: inline-block; min-width: 2em; }');
      document.adoptedStyleSheets = document.adoptedStyleSheets.concat([sheet]);
    } catch (error) {
      // An engine without constructed sheets shows empty cells as they are.
    }
  }

  // Tab and Shift+Tab in a table cell go to the next or previous cell of
  // that table and select its contents, as in a word processor, instead of
  // typing a tab; at the first or last cell they stay.
  function moveBetweenCells(event) {
    if (event.key !== 'Tab' || event.ctrlKey || event.altKey || event.metaKey)
      return;
    const range = currentRange();
    let at = range ? range.startContainer : null;
    if (at && at.nodeType !== 1)
      at = at.parentElement;
    const cell = at ? at.closest('td, th') : null;
    if (!cell)
      return;
    event.preventDefault();
    const table = cell.closest('table');
    const all = Array.prototype.filter.call(table.querySelectorAll('td, th'), function (candidate) {
      return candidate.closest('table') === table;
    });
    const next = all[all.indexOf(cell) + (event.shiftKey ? -1 : 1)];
    if (!next)
      return;
    const target = document.createRange();
    target.selectNodeContents(next);
    setRange(target);
  }

  function start() {
    document.designMode = 'on';
    showEmptyCells();
    document.addEventListener('keydown', moveBetweenCells, true);
    const takeMarker = function (event) {
      if (event.key !== 'F24')
        return;
      event.preventDefault();
      event.stopImmediatePropagation();
      if (event.type === 'keydown')
        ++markersSeen;
    };
    document.addEventListener('keydown', takeMarker, true);
    document.addEventListener('keyup', takeMarker, true);
    observer = new MutationObserver(function () { dirty = true; });
    observer.observe(document, {subtree: true, childList: true, attributes: true, characterData: true});
    // A picture, table border or line clicked becomes the selected control.
    const pick = function (event) {
      if (event.target && CONTROLS.includes(event.target.tagName))
        selectControl(event.target);
    };
    document.addEventListener('mousedown', pick, true);
    document.addEventListener('contextmenu', pick, true);
    document.addEventListener('beforeinput', function () {
      if (plainTyping !== null && caretCount() !== plainTyping)
        plainTyping = null;
    }, true);
    document.addEventListener('input', makeTypedTextPlain, true);
    document.addEventListener('selectionchange', function () {
      if (host)
        host.selectionChanged();
    });
    if (typeof QWebChannel !== 'undefined' && typeof qt !== 'undefined')
      new QWebChannel(qt.webChannelTransport, function (channel) { host = channel.objects.kvHost; });
  }

  if (document.readyState === 'loading')
    document.addEventListener('DOMContentLoaded', start);
  else
    start();
})();
