// The reset planner page: reads the scenario the application wrote into the page (or a sample when
// the page is opened on its own), lets the user edit paces and credits, and draws the allowance
// left over time. Edits are kept in the page's storage under the presentation's id, so the editor
// beside the window's sidebar and the chart in the dialog card show the same plan.
(function () {
  'use strict';

  const P = window.ResetPlanning;
  const SVG = 'http://www.w3.org/2000/svg';
  const storagePrefix = 'velmora-reset-planner:';

  function readInitialState() {
    const element = document.getElementById('planner-initial-state');
    if (element) {
      try {
        const state = JSON.parse(element.textContent);
        if (state && typeof state === 'object')
          return state;
      } catch (error) {
        // An unreadable state is treated as none.
      }
    }
    return null;
  }

  function sampleScenario() {
    const now = Date.now();
    return {
      name: 'Sample plan', start: now, end: now + 28 * P.DAY, remaining: 46, automaticAt: now + 3 * P.DAY,
      normalPace: 14, currentNormalPace: 14, futureNormalPace: 14, autoCurrentNormalPace: true,
      autoFutureNormalPace: true, trialPace: 14,
      credits: [{ id: 'sample-1', name: 'Reset 1', enabled: true, expiresAt: now + 12 * P.DAY, redeemAt: null,
                  redemptionMode: 'expiry', expiryLeadHours: 1, autoPaceToExpiry: true, paceBefore: 14 }],
    };
  }

  const initial = readInitialState();
  // The page's texts in the application's language, by their English text; "%@" takes the
  // arguments in order. A text the application did not give stays in English.
  const strings = initial && initial.strings && typeof initial.strings === 'object' ? initial.strings : {};
  const locale = initial && typeof initial.locale === 'string' && initial.locale ? initial.locale : undefined;
  function t(key, ...values) {
    const text = typeof strings[key] === 'string' && strings[key] ? strings[key] : key;
    let next = 0;
    return text.replace(/%@/g, () => (next < values.length ? String(values[next++]) : ''));
  }
  const storageKey = storagePrefix + (initial && typeof initial.id === 'string' ? initial.id : 'standalone');
  const original = P.normalizeScenario(initial ? initial.scenario : sampleScenario()) || P.normalizeScenario(sampleScenario());
  let scenario = loadStored() || original;
  let rangeDays = 14;
  let hoverTime = null;

  function loadStored() {
    try {
      const text = window.localStorage.getItem(storageKey);
      return text ? P.normalizeScenario(JSON.parse(text)) : null;
    } catch (error) {
      return null;
    }
  }

  function store() {
    try {
      window.localStorage.setItem(storageKey, JSON.stringify(scenario));
    } catch (error) {
      // Without storage the two views simply do not share edits.
    }
  }

  // ---- formatting ----

  const dateFormat = new Intl.DateTimeFormat(locale, { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
  const dayFormat = new Intl.DateTimeFormat(locale, { month: 'short', day: 'numeric' });
  const percent = (value) => Math.round(value) + '%';
  const pace = (value) => t('%@ / day', (Math.round(value * 10) / 10) + '%');

  function toLocalInput(ms) {
    if (ms === null || !Number.isFinite(ms))
      return '';
    const date = new Date(ms);
    const pad = (n) => String(n).padStart(2, '0');
    return date.getFullYear() + '-' + pad(date.getMonth() + 1) + '-' + pad(date.getDate()) + 'T'
      + pad(date.getHours()) + ':' + pad(date.getMinutes());
  }

  function fromLocalInput(text) {
    const ms = new Date(text).getTime();
    return Number.isFinite(ms) ? ms : null;
  }

  function element(tag, attributes, text) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(attributes || {}))
      node.setAttribute(key, value);
    if (text !== undefined)
      node.textContent = text;
    return node;
  }

  // ---- editor ----

  function renderEditor() {
    document.getElementById('summary-title').textContent = t(scenario.name);
    document.getElementById('summary-text').textContent = t('%@ of the weekly allowance left · weekly reset %@',
      percent(scenario.remaining), dateFormat.format(scenario.automaticAt));
    for (const input of document.querySelectorAll('.editor > .sidebar-panel [data-key]')) {
      if (input.closest('#credits'))
        continue;
      const key = input.dataset.key;
      if (input.type === 'checkbox')
        input.checked = scenario[key];
      else if (document.activeElement !== input)
        input.value = Math.round(scenario[key] * 10) / 10;
    }
    document.querySelector('[data-key="currentNormalPace"]').disabled = scenario.autoCurrentNormalPace;
    document.querySelector('[data-key="futureNormalPace"]').disabled = scenario.autoFutureNormalPace;
    renderCredits();
  }

  function renderCredits() {
    const list = document.getElementById('credits');
    const open = new Set([...list.querySelectorAll('.credit-disclosure[open]')].map((d) => d.dataset.id));
    list.replaceChildren();
    scenario.credits.forEach((credit, index) => {
      const item = element('div', { class: 'credit' });
      const disclosure = element('details', { class: 'credit-disclosure', 'data-id': credit.id });
      if (open.has(credit.id))
        disclosure.open = true;
      const header = element('summary', { class: 'credit-header' });
      const enabled = element('input', { type: 'checkbox', 'aria-label': t('Plan %@', credit.name) });
      enabled.checked = credit.enabled;
      enabled.addEventListener('change', () => editCredit(index, { enabled: enabled.checked }));
      enabled.addEventListener('click', (event) => event.stopPropagation());
      header.append(enabled, element('span', { class: 'credit-name' }, credit.name));
      const remove = element('button', { type: 'button', class: 'credit-remove' }, 'Remove');
      remove.addEventListener('click', (event) => {
        event.preventDefault();
        scenario.credits.splice(index, 1);
        changed();
      });
      header.append(remove);
      const settings = element('div', { class: 'credit-settings' });
      const expires = labelled(settings, t('Expires'), element('input', { type: 'datetime-local', 'data-key': 'expiresAt' }));
      expires.value = toLocalInput(credit.expiresAt);
      expires.addEventListener('change', () => editCredit(index, { expiresAt: fromLocalInput(expires.value) }));
      const mode = labelled(settings, t('Redeem'), element('select', { 'data-key': 'redemptionMode' }));
      mode.append(new Option(t('Before it expires'), 'expiry'), new Option(t('At a time I choose'), 'manual'));
      mode.value = credit.redemptionMode;
      mode.addEventListener('change', () => editCredit(index, { redemptionMode: mode.value }));
      if (credit.redemptionMode === 'manual') {
        const redeem = labelled(settings, t('Redeem at'), element('input', { type: 'datetime-local', 'data-key': 'redeemAt' }));
        redeem.value = toLocalInput(credit.redeemAt);
        redeem.addEventListener('change', () => editCredit(index, { redeemAt: fromLocalInput(redeem.value) }));
      } else {
        const lead = labelled(settings, t('Hours before expiry'), element('input', { type: 'number', min: '0', max: '168', step: '1', 'data-key': 'expiryLeadHours' }));
        lead.value = credit.expiryLeadHours;
        lead.addEventListener('change', () => editCredit(index, { expiryLeadHours: Number(lead.value) }));
      }
      const auto = element('label', { class: 'check' });
      const autoBox = element('input', { type: 'checkbox', 'data-key': 'autoPaceToExpiry' });
      autoBox.checked = credit.autoPaceToExpiry;
      autoBox.addEventListener('change', () => editCredit(index, { autoPaceToExpiry: autoBox.checked }));
      auto.append(autoBox, document.createTextNode(t('Use the allowance up before redeeming')));
      settings.append(auto);
      if (!credit.autoPaceToExpiry) {
        const before = labelled(settings, t('Pace before redeeming (% per day)'), element('input', { type: 'number', min: '0', max: '1000', step: '0.5', 'data-key': 'paceBefore' }));
        before.value = credit.paceBefore;
        before.addEventListener('change', () => editCredit(index, { paceBefore: Number(before.value) }));
      }
      disclosure.append(header, settings);
      item.append(disclosure);
      list.append(item);
    });
    const planned = scenario.credits.filter((c) => P.redemptionTime(c, scenario) !== null).length;
    document.getElementById('credits-summary').textContent = scenario.credits.length
      ? t('%@ of %@ planned before the end of the plan', planned, scenario.credits.length)
      : t('No banked reset credits.');
  }

  function labelled(parent, text, input) {
    const label = element('label');
    label.append(element('span', {}, text), input);
    parent.append(label);
    return input;
  }

  function editCredit(index, change) {
    scenario.credits[index] = Object.assign({}, scenario.credits[index], change);
    changed();
  }

  function bindEditor() {
    for (const input of document.querySelectorAll('.editor > .sidebar-panel [data-key]')) {
      if (input.closest('#credits'))
        continue;
      input.addEventListener(input.type === 'range' ? 'input' : 'change', () => {
        const key = input.dataset.key;
        scenario[key] = input.type === 'checkbox' ? input.checked : Number(input.value);
        changed();
      });
    }
    document.getElementById('add-credit').addEventListener('click', () => {
      const id = 'credit-' + Date.now();
      scenario.credits.push({ id, name: 'Reset ' + (scenario.credits.length + 1), enabled: true,
                              expiresAt: Math.min(scenario.start + 7 * P.DAY, scenario.end), redeemAt: null,
                              redemptionMode: 'expiry', expiryLeadHours: 1, autoPaceToExpiry: true, paceBefore: 14 });
      changed();
    });
    document.getElementById('restore-plan').addEventListener('click', () => {
      scenario = P.normalizeScenario(JSON.parse(JSON.stringify(original)));
      changed();
    });
  }

  // ---- results ----

  function renderMetrics(result) {
    const metrics = document.getElementById('scenario-metrics');
    const next = result.nextRefill;
    const items = [
      [t('Plan pace now'), pace(result.plannedPaceNow)],
      [t('Unused at refills'), percent(result.trial.unused)],
      [t('Time out of allowance'), t('%@ h', Math.round(result.trial.emptyHours))],
      [t('Next refill'), next ? dayFormat.format(next.at) : t('None planned')],
    ];
    metrics.replaceChildren(...items.map(([label, value]) => {
      const metric = element('div', { class: 'metric' });
      metric.append(element('span', {}, label), element('strong', {}, value));
      return metric;
    }));
    document.getElementById('comparison').textContent = 'At the trial pace ' + percent(result.trial.used)
      + ' of allowance is used over the plan, against ' + percent(result.planned.used) + ' with the plan.';
    document.getElementById('scenario-json').textContent = JSON.stringify(scenario, null, 2);
  }

  function renderEvents(result) {
    const list = document.getElementById('events-list');
    const events = result.refills.map((refill) => ({
      at: refill.at,
      text: refill.kind === 'credit' ? t('%@ redeemed', refill.name) : t('Weekly reset'),
    }));
    for (const credit of scenario.credits) {
      if (credit.expiresAt !== null && credit.expiresAt > scenario.start && credit.expiresAt < scenario.end)
        events.push({ at: credit.expiresAt, text: t('%@ expires', credit.name) });
    }
    events.sort((a, b) => a.at - b.at);
    list.replaceChildren(...events.map((event) => element('li', {}, dateFormat.format(event.at) + ' · ' + event.text)));
    if (!events.length)
      list.append(element('li', {}, t('No refills in this plan.')));
  }

  function svg(tag, attributes) {
    const node = document.createElementNS(SVG, tag);
    for (const [key, value] of Object.entries(attributes))
      node.setAttribute(key, value);
    return node;
  }

  function renderChart(result) {
    const container = document.getElementById('chart-container');
    const width = Math.max(container.clientWidth, 240);
    const height = 260;
    const left = 36;
    const right = 12;
    const top = 10;
    const bottom = 26;
    const from = scenario.start;
    const to = rangeDays ? Math.min(scenario.end, from + rangeDays * P.DAY) : scenario.end;
    const x = (t) => left + ((t - from) / (to - from)) * (width - left - right);
    const y = (level) => top + (1 - level / 100) * (height - top - bottom);
    const chart = svg('svg', { viewBox: '0 0 ' + width + ' ' + height, role: 'img', 'aria-label': t('Allowance left over time') });
    for (const level of [0, 25, 50, 75, 100]) {
      chart.append(svg('line', { x1: left, x2: width - right, y1: y(level), y2: y(level), stroke: '#ffffff1f' }));
      const label = svg('text', { x: left - 6, y: y(level) + 4, 'text-anchor': 'end', fill: '#b6b3c8', 'font-size': 10 });
      label.textContent = level + '%';
      chart.append(label);
    }
    const stepDays = (to - from) / P.DAY > 10 ? 7 : 1;
    for (let t = from; t <= to; t += stepDays * P.DAY) {
      // A label that would run past the plot's right edge is left out.
      if (x(t) > width - right - 24)
        break;
      const label = svg('text', { x: x(t), y: height - 8, 'text-anchor': t === from ? 'start' : 'middle', fill: '#b6b3c8', 'font-size': 10 });
      label.textContent = dayFormat.format(t);
      chart.append(label);
    }
    const clip = svg('clipPath', { id: 'plot-clip' });
    clip.append(svg('rect', { x: left, y: 0, width: width - left - right, height }));
    chart.append(clip);
    const plot = svg('g', { 'clip-path': 'url(#plot-clip)' });
    for (const refill of result.refills) {
      plot.append(svg('line', { x1: x(refill.at), x2: x(refill.at), y1: top, y2: height - bottom,
                                stroke: refill.kind === 'credit' ? 'var(--credit)' : 'var(--auto)',
                                'stroke-dasharray': refill.kind === 'credit' ? '' : '4 4' }));
    }
    for (const credit of scenario.credits) {
      if (credit.expiresAt !== null && credit.expiresAt > from && credit.expiresAt <= to) {
        const cx = x(credit.expiresAt);
        plot.append(svg('path', { d: 'M' + (cx - 5) + ' ' + top + 'h10l-5 8z', fill: 'var(--credit)' }));
      }
    }
    const line = (points, colour, widthValue) => svg('polyline', {
      points: points.map((p) => x(p.t) + ',' + y(p.level)).join(' '), fill: 'none', stroke: colour,
      'stroke-width': widthValue, 'stroke-linejoin': 'round' });
    plot.append(line(result.planned.points, 'var(--plan)', 2), line(result.trial.points, 'var(--trial)', 2.5));
    if (hoverTime !== null && hoverTime >= from && hoverTime <= to)
      plot.append(svg('line', { x1: x(hoverTime), x2: x(hoverTime), y1: top, y2: height - bottom, stroke: '#ffffff66' }));
    chart.append(plot);
    chart.addEventListener('pointermove', (event) => {
      const box = chart.getBoundingClientRect();
      const fraction = (event.clientX - box.left - left) / Math.max(box.width - left - right, 1);
      hoverTime = from + Math.min(Math.max(fraction, 0), 1) * (to - from);
      inspect(result);
      renderChart(result);
    });
    container.replaceChildren(chart);
  }

  function inspect(result) {
    const text = document.getElementById('inspection-text');
    if (hoverTime === null) {
      text.textContent = t('Point at the chart to read the levels.');
      return;
    }
    text.textContent = t('%@ · trial %@ · plan %@', dateFormat.format(hoverTime),
      percent(P.levelAt(result.trial.points, hoverTime)), percent(P.levelAt(result.planned.points, hoverTime)));
  }

  function renderRange() {
    for (const button of document.querySelectorAll('.chart-range [data-range]'))
      button.setAttribute('aria-pressed', String(Number(button.dataset.range) === rangeDays));
  }

  function render() {
    const result = P.plan(scenario);
    renderEditor();
    renderMetrics(result);
    renderEvents(result);
    renderRange();
    renderChart(result);
    inspect(result);
  }

  function changed() {
    scenario = P.normalizeScenario(scenario) || original;
    store();
    render();
  }

  // The texts written in the page itself: an element marked data-l10n shows its text translated,
  // one marked data-l10n-label its accessibility label.
  function localizeStaticTexts() {
    if (locale)
      document.documentElement.lang = locale;
    for (const node of document.querySelectorAll('[data-l10n]'))
      node.textContent = t(node.textContent);
    for (const node of document.querySelectorAll('[data-l10n-label]'))
      node.setAttribute('aria-label', t(node.getAttribute('aria-label')));
  }

  function start() {
    localizeStaticTexts();
    bindEditor();
    for (const button of document.querySelectorAll('.chart-range [data-range]')) {
      button.addEventListener('click', () => {
        rangeDays = Number(button.dataset.range);
        render();
      });
    }
    const events = document.getElementById('view-events');
    events.addEventListener('click', () => {
      const list = document.getElementById('events-list');
      list.hidden = !list.hidden;
      events.setAttribute('aria-expanded', String(!list.hidden));
    });
    // The other view of the presentation changed the plan.
    window.addEventListener('storage', (event) => {
      if (event.key !== storageKey)
        return;
      const stored = loadStored();
      if (stored) {
        scenario = stored;
        render();
      }
    });
    new ResizeObserver(() => renderChart(P.plan(scenario))).observe(document.getElementById('chart-container'));
    render();
  }

  document.addEventListener('DOMContentLoaded', start, { once: true });
})();
