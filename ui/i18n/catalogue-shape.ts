/** The same tree of namespaces as `T`, with every leaf a text. */
export type CatalogueShape<T> = {
  [K in keyof T]: T[K] extends string ? string : CatalogueShape<T[K]>;
};
