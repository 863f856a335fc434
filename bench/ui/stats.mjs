// Small figures for the page benchmarks: order statistics and the printed line.

export function quantile(values, q) {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  const position = (sorted.length - 1) * q;
  const low = Math.floor(position);
  const high = Math.ceil(position);
  return sorted[low] + (sorted[high] - sorted[low]) * (position - low);
}

export const median = (values) => quantile(values, 0.5);
export const p90 = (values) => quantile(values, 0.9);
export const max = (values) => (values.length === 0 ? NaN : Math.max(...values));

export function ms(value) {
  return Number.isFinite(value) ? `${value.toFixed(1)} ms` : "n/a";
}

export function ratio(value, base) {
  return Number.isFinite(value) && Number.isFinite(base) && base > 0 ? `${(value / base).toFixed(2)} x` : "n/a";
}

/** "holds" or "misses" beside a goal of at most `limit`. */
export function verdict(value, limit) {
  if (!Number.isFinite(value)) return "not measured";
  return value <= limit ? "holds" : "misses";
}

/** One printed figure: its name, its values, and its goal with the verdict. */
export function line(name, figures, goal) {
  return `${name.padEnd(44)} ${figures.padEnd(64)} ${goal}`;
}
