"""The public surface of `_tarvolin`: names and their order, submodules,
exception types, class descriptions and docs."""
import importlib
import inspect
import subprocess
import sys
import textwrap

import pytest

import tarvolin

FUNCTIONS = [
    ("is_linear", "(expr)"),
    ("is_quadratic", "(expr)"),
    ("is_higher_order", "(expr)"),
    ("is_dynamic_degree", "(expr)"),
    ("extract_nodes", "(obj, class_or_tuple)"),
    ("extract_variables", "(obj)"),
    ("is_same", "(src, dst)"),
    ("abs", "(operand)"),
    ("ceil", "(operand)"),
    ("floor", "(operand)"),
    ("log2", "(operand)"),
    ("log10", "(operand)"),
    ("ln", "(operand)"),
    ("min", "(*operands)"),
    ("max", "(*operands)"),
    ("sum", "(index, operand)"),
    ("prod", "(index, operand)"),
    ("to_protobuf", "(obj)"),
    ("from_protobuf", "(buf)"),
    ("replace", "(target, replacer)"),
    ("concatenate", "(sample_sets)"),
    ("load_mps", "(path)"),
    ("load_qplib", "(path, load_extra_data=False)"),
]

EXCEPTIONS = [
    ("ModelingError", Exception, "Error while creating a model."),
    ("InterpreterError", RuntimeError, "Error while interpreting the model."),
    ("ProtobufSerializationError", Exception, "Failed to encode the object to a buffer."),
    ("ProtobufDeserializationError", Exception, "Failed to decode the buffer to an instance."),
]

VAR_SIG = "(name, *, shape=None, lower_bound, upper_bound, latex=None, description=None)"

# (path in the module, module text, text signature, first line of the docstring,
#  has a rich comparison (so is unhashable)). An empty first line: empty docstring.
CLASSES = [
    ("DataType", "tarvolin", None, None, True),
    ("NumberLit", "tarvolin", "(value)", "A class for creating a number literal", True),
    ("Placeholder", "tarvolin",
     "(name, *, ndim=None, shape=None, dtype=None, jagged=False, latex=None, description=None)",
     "A class for creating a placeholder", True),
    ("Range", "tarvolin", None, "A class representing a half-open interval.", False),
    ("Element", "tarvolin", "(name, belong_to, *, latex=None, description=None)",
     "A class for creating an element", True),
    ("Subscript", "tarvolin", None, "A class for representing a subscripted variable", True),
    ("ArrayLength", "tarvolin", "(array, axis, *, latex=None, description=None)",
     "A class for referring to the length of an array at a given axis.", True),
    ("DummyIndexedVar", "tarvolin", None,
     "A class for representing a subscripted variable with dummy indices", False),
    ("BinaryVar", "tarvolin", "(name, *, shape=None, latex=None, description=None)",
     "A class for creating a binary variable", True),
    ("IntegerVar", "tarvolin", VAR_SIG, "A class for creating an integer variable", True),
    ("ContinuousVar", "tarvolin", VAR_SIG, "A class for creating a continuous variable", True),
    ("SemiIntegerVar", "tarvolin", VAR_SIG, "A class for creating a semi-integer variable", True),
    ("SemiContinuousVar", "tarvolin", VAR_SIG, "A class for creating a semi-continuous variable",
     True),
    ("AbsOp", "tarvolin", None, "A class for representing the absolute value", True),
    ("CeilOp", "tarvolin", None, "A class for representing the ceil operator", True),
    ("FloorOp", "tarvolin", None, "A class for representing the floor operator", True),
    ("Log2Op", "tarvolin", None, "A class for representing the base 2 logarithm", True),
    ("Log10Op", "tarvolin", None, "A class for representing the base 10 logarithm", True),
    ("LnOp", "tarvolin", None, "A class for representing the natural logarithm", True),
    ("AddOp", "tarvolin", None, "A class for representing addition", True),
    ("MulOp", "tarvolin", None, "A class for representing multiplication", True),
    ("ModOp", "tarvolin", None, "A class for representing modulo", True),
    ("MinOp", "tarvolin", None, "A class for representing the minimum value.", True),
    ("MaxOp", "tarvolin", None, "A class for representing the maximum value.", True),
    ("PowOp", "tarvolin", None, "A class for representing the power operator", True),
    ("SumOp", "tarvolin", None, "A class for representing summation", True),
    ("ProdOp", "tarvolin", None, "A class for representing product", True),
    ("AndOp", "tarvolin", None, "A class for representing logical AND", False),
    ("OrOp", "tarvolin", None, "A class for representing logical OR", False),
    ("XorOp", "tarvolin", None, "A class for representing logical XOR", False),
    ("EqualOp", "tarvolin", None, "A class for representing the equal operator", False),
    ("NotEqualOp", "tarvolin", None, "A class for representing the not equal operator", False),
    ("LessThanOp", "tarvolin", None, "A class for representing the less than operator", False),
    ("LessThanEqualOp", "tarvolin", None,
     "A class for representing the less than equal operator", False),
    ("GreaterThanOp", "tarvolin", None, "A class for representing the greater than operator",
     False),
    ("GreaterThanEqualOp", "tarvolin", None,
     "A class for representing the greater than equal operator", False),
    ("Problem", "tarvolin", "(name, *, sense)", "A class for creating an optimization problem",
     False),
    ("ProblemSense", "tarvolin", None, "An optimization sense", True),
    ("Constraint", "tarvolin", "(name, expression, *, forall)",
     "A class for creating a constraint", False),
    ("ConstraintSense", "tarvolin", None, "Equality of a constraint", True),
    ("CustomPenaltyTerm", "tarvolin", "(name, expression, *, forall)",
     "A class for creating a custom penalty term", False),
    ("Evaluation", "tarvolin",
     "(energy=None, objective=None, constraint_violations=None, constraint_forall=None, "
     "constraint_values=None, penalty=None)", "A class for evaluation.", True),
    ("Record", "tarvolin", "(solution, num_occurrences)", "A class for representing a record.",
     True),
    ("SolvingTime", "tarvolin", "(preprocess=None, solve=None, postprocess=None)",
     "A class for storing time to solve a problem.", True),
    ("SystemTime", "tarvolin",
     "(post_problem_and_instance_data=None, request_queue=None, "
     "fetch_problem_and_instance_data=None, fetch_result=None, deserialize_solution=None)",
     "A class for storing time of halvenu running.", True),
    ("MeasuringTime", "tarvolin", "(solve=None, system=None, total=None)",
     "A class for storing time to be measured.", True),
    ("SampleSet", "tarvolin", "(record, evaluation, measuring_time, metadata=None)", "A class",
     True),
    ("Interpreter", "tarvolin", "(instance_data)", "Interpreter of the Tarvolin AST", False),
    ("JaggedArray", "tarvolin", "(obj)",
     "Jagged array, a multi-dimensional array where each element can be an array of different "
     "length.", True),
    ("experimental.Violation", "tarvolin.experimental", "(name, total_violation, expr_values)",
     "", False),
    ("experimental.EvaluationResult", "tarvolin.experimental",
     "(objective=0.0, constraints=..., penalties=...)", "", False),
    ("experimental.VarType", "tarvolin.experimental", None, None, True),
    ("experimental.SparseVarValues", "tarvolin.experimental",
     "(name, values, shape, var_type=...)", "", False),
    ("experimental.SolvingTime", "tarvolin.experimental",
     "(compiling_time=0.0, transpiling_time=0.0, preprocess_time=0.0, solving_time=0.0, "
     "decoding_time=0.0, postprocess_time=0.0)", "", False),
    ("experimental.SystemTime", "tarvolin.experimental",
     "(posting_time=None, request_queuing_time=None, fetching_problem_time=None, "
     "fetching_result_time=None, deserialize_time=None)", "", False),
    ("experimental.MeasuringTime", "tarvolin.experimental", "(solving_time=None, system_time=None)",
     "", False),
    ("experimental.Sample", "tarvolin.experimental",
     "(num_occurrences=1, run_id=None, run_info=None, var_values=None, eval=None)",
     "A Sample representing an individual solution found by running the mathematical "
     "optimization model.", True),
    ("experimental.SampleSet", "tarvolin.experimental",
     "(data=..., *, set_id=None, set_info=None, run_info=None, measuring_time=..., "
     "run_times=...)", "", True),
    ("dataset.Miplib", "tarvolin.dataset", "(verbose=True)",
     "Automatically load problems from the MIPLIB dataset.", False),
    ("dataset.Qplib", "tarvolin.dataset", "(verbose=True)",
     "Automatically load problems from the QPLIB dataset.", False),
]

RANGE_FUNCTIONS = ["at_least", "at_most", "open", "open_closed", "closed_open", "closed",
                   "greater_than", "less_than"]


def resolve(module, path):
    obj = module
    for part in path.split("."):
        obj = getattr(obj, part)
    return obj


def test_all_lists_every_name_in_the_order_added(module):
    top_classes = [path for path, mod, *_ in CLASSES if mod == "tarvolin"]
    expected = (["__version__"] + [name for name, *_ in EXCEPTIONS]
                + [name for name, _ in FUNCTIONS] + top_classes
                + ["experimental", "dataset", "range"])
    assert module.__all__ == expected
    assert len(module.__all__) == 80
    for name in module.__all__:
        assert hasattr(module, name)
    assert module.__version__ == "1.12.0"


def test_submodules_list_their_names(module):
    experimental = [path.split(".")[1] for path, mod, *_ in CLASSES
                    if mod == "tarvolin.experimental"]
    assert module.experimental.__all__ == experimental + ["from_old_sampleset"]
    assert module.dataset.__all__ == ["Miplib", "Qplib"]
    assert module.range.__all__ == RANGE_FUNCTIONS + ["value", "size"]
    assert module.range.value.__all__ == RANGE_FUNCTIONS
    assert module.range.size.__all__ == RANGE_FUNCTIONS


def test_submodules_are_plain_attributes(module):
    assert module.__doc__ == ""
    for path, name in [("experimental", "experimental"), ("dataset", "dataset"),
                       ("range", "range"), ("range.value", "value"), ("range.size", "size")]:
        sub = resolve(module, path)
        assert sub.__name__ == name
        assert sub.__doc__ is None
        assert all(sub is not m for m in sys.modules.values())
    with pytest.raises(ImportError):
        importlib.import_module("tarvolin._tarvolin.experimental")


def test_functions_are_unbound_builtins_with_text_signatures(module):
    for name, signature in FUNCTIONS:
        function = getattr(module, name)
        assert function.__name__ == name
        assert function.__self__ is None
        assert function.__module__ is None
        assert function.__text_signature__ == signature
        assert str(inspect.signature(function)) == signature
    assert module.to_protobuf.__doc__ is None
    assert module.from_protobuf.__doc__ is None
    assert module.experimental.from_old_sampleset.__doc__ is None
    assert module.experimental.from_old_sampleset.__text_signature__ == "(sampleset)"
    assert module.is_linear.__doc__.startswith("Return true if the given expression is linear.")
    assert module.load_mps.__doc__ == (
        "Load a MPS file as a set of `Problem` and dictionary for instance data")


def test_range_functions_are_distinct_per_submodule(module):
    for name in RANGE_FUNCTIONS:
        functions = [getattr(m, name) for m in (module.range, module.range.value,
                                                module.range.size)]
        assert len({id(f) for f in functions}) == 3
    signatures = {
        "range": {"at_least": "(bd)", "greater_than": "(bd)", "at_most": "(bd)"},
        "range.value": {"at_least": "(arg)", "greater_than": "(arg)", "at_most": "(bd)"},
        "range.size": {"at_least": "(arg)", "greater_than": "(arg)", "less_than": "(bd)"},
    }
    for path, expected in signatures.items():
        for name, signature in expected.items():
            assert getattr(resolve(module, path), name).__text_signature__ == signature
    assert module.range.closed.__text_signature__ == "(lb, ub)"
    assert module.range.closed_open.__doc__.startswith("`closed_open(lb, ub)` returns a upper")


@pytest.mark.parametrize("name,base,doc", EXCEPTIONS)
def test_exception_types(module, name, base, doc):
    error = getattr(module, name)
    assert error.__module__ == "tarvolin"
    assert error.__name__ == name
    assert error.__doc__ == doc
    assert error.__bases__ == (base,)
    assert issubclass(error, Exception)
    assert issubclass(error, RuntimeError) == (name == "InterpreterError")


@pytest.mark.parametrize("path,module_text,signature,first_line,compares", CLASSES)
def test_class_description(module, path, module_text, signature, first_line, compares):
    cls = resolve(module, path)
    name = path.split(".")[-1]
    assert isinstance(cls, type)
    assert cls.__name__ == name
    assert cls.__qualname__ == name
    assert cls.__module__ == module_text
    assert repr(cls) == f"<class '{module_text}.{name}'>"
    assert cls.__bases__ == (object,)
    assert cls.__text_signature__ == signature
    if first_line is None:
        assert cls.__doc__ is None
    else:
        assert cls.__doc__.startswith(first_line)
        assert "\n--\n" not in cls.__doc__
    if signature is not None:
        shown = str(inspect.signature(cls)).replace("Ellipsis", "...")
        assert shown == signature
    # Unhashable exactly when the class compares.
    assert (cls.__hash__ is None) == compares
    # Objects carry no __dict__ and no weak-reference list; the collector does
    # not track them and the class is no base type.
    assert cls.__dictoffset__ == 0
    assert cls.__weakrefoffset__ == 0
    assert not cls.__flags__ & (1 << 14)  # Py_TPFLAGS_HAVE_GC
    assert not cls.__flags__ & (1 << 10)  # Py_TPFLAGS_BASETYPE
    with pytest.raises(TypeError, match="not an acceptable base type"):
        type("Derived", (cls,), {})


def test_classes_without_constructor_refuse_calls(module):
    for path, _, signature, *_ in CLASSES:
        if signature is not None:
            continue
        cls = resolve(module, path)
        name = path.split(".")[-1]
        with pytest.raises(TypeError) as info:
            cls(1, key=2)
        assert str(info.value) == f"No constructor defined for {name}"


def test_experimental_classes_are_distinct_from_top_level_namesakes(module):
    for name in ["SolvingTime", "SystemTime", "MeasuringTime", "SampleSet"]:
        assert getattr(module.experimental, name) is not getattr(module, name)


def test_selected_docstrings(module):
    assert module.AbsOp.__doc__ == (
        "A class for representing the absolute value\n\n"
        "The `AbsOp` class is used to represent the absolute value.\n"
        "The number of dimensions of the operand is zero.\n\n"
        "Attributes\n-----------\n- `operand`: The operand.\n\n"
        "Note\n-----\nThe `AbsOp` class does not have a constructor.")
    assert module.EqualOp.__doc__ == (
        "A class for representing the equal operator\n\n"
        "The `EqualOp` class is used to represent the equal operator (`==`).\n"
        "The number of dimensions of each operand is zero.\n\n"
        "Attributes\n-----------\n- `left`: The left-hand operand.\n"
        "- `right`: The right-hand operand.\n\n"
        "Note\n-----\nThe `EqualOp` class does not have a constructor.")
    assert module.AddOp.__doc__.endswith(
        "The `AddOp` class does not have a constructor. Its intended\n"
        "instantiation method is by calling the addition operation on other\nexpressions.")
    assert "- `terms- `: A sequence of operands to apply the XOR operation." in module.XorOp.__doc__
    assert module.ProblemSense.__doc__ == "An optimization sense"
    assert module.ConstraintSense.__doc__ == "Equality of a constraint"
    assert module.Range.__doc__.startswith(
        "A class representing a half-open interval.\n\n"
        "This class does not have a constructor because it should be created by the Element class.")
    assert module.Subscript.__doc__.endswith("The Subscript class does not have a constructor.")
    length_doc = module.ArrayLength.__doc__
    assert length_doc.startswith("A class for referring to the length of an array at a given axis.")
    assert "This class is not intended to be constructed directly." in length_doc
    assert "`ModelingError`: Raises if `axis` >= `array.ndim`." in length_doc
    literal_doc = module.NumberLit.__doc__
    for text in [
        "A class for creating a number literal\n",
        "Its instance is automatically generated by the return value of",
        "A numeric value.",
        "A type of the value.",
        "`dtype` is `DataType.INTEGER` if the type of the value is integer else "
        "`dtype` is `DataType.FLOAT`.",
        "tv.NumberLit(123)",
        "tv.NumberLit(1.23)",
    ]:
        assert text in literal_doc


def test_method_docs_and_signatures(module):
    set_latex = module.Placeholder.set_latex
    assert set_latex.__text_signature__ == "($self, latex=None)"
    assert set_latex.__doc__.startswith("Set the LaTeX representation of the object.\n")
    assert list(inspect.signature(module.NumberLit._repr_latex_).parameters) == ["self"]
    assert module.AddOp._repr_latex_.__doc__ is None
    assert module.Placeholder.len_at.__text_signature__ == (
        "($self, axis, *, latex=None, description=None)")
    assert not hasattr(module.NumberLit, "set_latex")
    assert module.Interpreter.eval_problem.__doc__.startswith(
        "Evaluate the problem and returns `ommx.v1.Instance`.")
    assert isinstance(vars(module.Record)["from_json"], staticmethod)
    assert module.dataset.Miplib.available_names.__doc__ == "List of available problem names."


SAMPLE_DICT_DOCS = (
    "Converts a python dictionary into a SampleSet.\n\n"
    "This is intended to be used primarily with dictionaries generated by\n"
    "the `to_dict()` method. As such sparse value maps must be represented as\n"
    "association lists.",
    "Converts this SampleSet into a regular python dictionary.\n\n"
    "Note that this dictionary has a slightly different structure to better support JSON\n"
    "serialization of the output dictionary: sparse values are stored differently. Any mapping\n"
    "with tuples as keys is transformed into an association list of key-value pairs,\n"
    "that is, `[(k1, v1), (k2, v2), ...]`.",
)


# Docs of methods and getters whose texts are fixed word for word.
@pytest.mark.parametrize("path,doc", [
    ("experimental.Sample",
     "A Sample representing an individual solution found by running the mathematical "
     "optimization model.\n\n"
     "Variables in `var_values` are stored in instances of `SparseVarValues`. This uses a "
     "dictionary\nstyle, retaining only non-zero elements. For example, if the values for a "
     "two-dimensional\ndecision variable are `x = [[0, 1, 2], [1, 0, 0]]`, they will be stored "
     "as\n`{(0,1): 1, (0,2): 2, (1,0): 1}`. To retrieve this, use "
     "`sample.var_values[\"x\"].values`.\nIf you want a dense array of decision variables, you "
     "can use the `to_dense()` method.\n\n"
     "`run_id` is a unique identifier of the run in which this sample was found.\n"
     "Note that this is not the same as a unique identifier of the Sample."),
    ("experimental.SampleSet.from_array",
     "Builds a SampleSet from a list of dictionaries, where each entry is interpreted as a "
     "sample.\n\nArgs\n-----\n- `samples`(`list[dict[str, list | numpy.ndarray]]`)"),
    ("experimental.SampleSet.concat",
     "Creates a single SampleSet by concatenating a list of multiple SampleSets.\n\n"
     "Args\n-----\n- `family` (`list[SampleSet]`)"),
    ("experimental.SampleSet.feasibles",
     "Returns a SampleSet containing only the feasible samples.\n\nArgs\n-----\n"
     "- `epsilon` (`float`, optional): Tolerance threshold for constraint violations. "
     "Defaults to $1e-8$.\n\nReturns\n--------\n- `SampleSet`: a feasible subset of the "
     "current set."),
    ("experimental.SampleSet.separate",
     "Splits this `SampleSet` based on the `run_id` of the samples.\n\n"
     "In other words, for each distinct `run_id` among the `Sample`s contained in this "
     "instance, a\nnew `SampleSet` is created to store all `Sample`s with that ID.\n\n"
     "Returns\n-----\n- `sets` (dict[str, SampleSet]): The separated SampleSets. Keys are the "
     "run IDs."),
    ("experimental.SampleSet.from_dict", SAMPLE_DICT_DOCS[0]),
    ("experimental.SampleSet.to_dict", SAMPLE_DICT_DOCS[1]),
    ("experimental.Sample.from_dict", SAMPLE_DICT_DOCS[0].replace("SampleSet", "Sample")),
    ("experimental.Sample.to_dict", SAMPLE_DICT_DOCS[1].replace("SampleSet", "Sample")),
    ("experimental.MeasuringTime.total",
     "Returns the total time measurred, across both `SolvingTime` and `SystemTime`."),
    ("experimental.MeasuringTime.view_solving_time",
     "Returns a readonly view of the internal `SolvingTime` field."),
    ("experimental.MeasuringTime.view_system_time",
     "Returns a readonly view of the internal `SystemTime` field."),
    ("experimental.SolvingTime.total", None),
    ("Evaluation.constraint_expr_values", "Return the values for the each constraint."),
    ("dataset.Qplib.load", "Load a problem from the QPLIB dataset."),
    ("dataset.Qplib.instance_statistics",
     "Dict of name to problem size, i.e. number of binary/integer/real variable and number of "
     "equality/inequality constraints"),
])
def test_fixed_docs(module, path, doc):
    assert resolve(module, path).__doc__ == doc


@pytest.mark.parametrize("path,first_line", [
    ("experimental.SampleSet.lowest",
     "Returns a list of the feasible samples which have the lowest objective value.\n"),
    ("SampleSet.feasible", "Return a `SampleSet` with only feasible solutions.\n"),
    ("SampleSet.lowest",
     "Return a `SampleSet` with feasible solutions which has the lowest objective.\n"),
    ("SampleSet.to_json", "Serialize the `SampleSet` object into a JSON string.\n"),
    ("SampleSet.from_json", "Create a `SampleSet` object from the JSON string.\n"),
    ("SampleSet.get_backend_calculation_time",
     "Return report of the calculation time of the Halvenu backends.\n"),
    ("Record.to_dense", "Return a `Record` object whose solution is dense.\n"),
    ("Evaluation.to_pandas", "Convert into a pandas DataFrame.\n"),
    ("SolvingTime.to_dict", "Convert into a dict.\n"),
    ("Evaluation", "A class for evaluation.\n\n"
                   "The Evaluation class is to represent the result of evaluating a model.\n"),
])
def test_doc_first_lines(module, path, first_line):
    assert resolve(module, path).__doc__.startswith(first_line)


def test_slots_follow_the_class_tables(module):
    # Decision variables have no remainder; Problem has += but no +.
    assert not hasattr(module.BinaryVar, "__mod__")
    assert hasattr(module.BinaryVar, "__truediv__")
    assert hasattr(module.Placeholder, "__mod__")
    assert hasattr(module.Problem, "__iadd__")
    assert not hasattr(module.Problem, "__add__")
    # The experimental SampleSet is a sequence; JaggedArray gets a sequence item slot.
    assert "__len__" in vars(module.experimental.SampleSet)
    assert "__getitem__" in vars(module.JaggedArray)


def test_second_import_returns_the_same_module(module):
    all_before = list(module.__all__)
    del sys.modules["tarvolin._tarvolin"]
    try:
        again = importlib.import_module("tarvolin._tarvolin")
    finally:
        sys.modules["tarvolin._tarvolin"] = module
    assert again is module
    assert again.__all__ == all_before


def test_second_interpreter_is_refused(tmp_path):
    testcapi = pytest.importorskip("_testcapi")
    out = tmp_path / "result.txt"
    code = textwrap.dedent(f"""
        try:
            import tarvolin
            result = "imported"
        except ImportError as error:
            result = "ImportError: " + str(error)
        with open({str(out)!r}, "w") as f:
            f.write(result)
    """)
    assert testcapi.run_in_subinterp(code) == 0
    text = out.read_text()
    assert text.startswith("ImportError: ")
    assert "interpreter" in text
    # The first interpreter's module is untouched.
    assert tarvolin._tarvolin.DataType.FLOAT == tarvolin._tarvolin.DataType.FLOAT


def test_pending_callables_name_themselves(module):
    pending = []
    for name, _ in FUNCTIONS:
        pending.append((getattr(module, name), name))
    for sub, prefix in [(module.range, "range."), (module.range.value, "range.value."),
                        (module.range.size, "range.size.")]:
        for name in RANGE_FUNCTIONS:
            pending.append((getattr(sub, name), prefix + name))
    for path, _, signature, *_ in CLASSES:
        if signature is not None:
            pending.append((resolve(module, path), path.split(".")[-1] + ".__new__"))
    for function, qualified in pending:
        try:
            function()
        except NotImplementedError as error:
            assert str(error) == f"{qualified} is not implemented yet"
        except Exception:
            pass  # implemented: its own argument checks answer


def test_package_reexports_the_module():
    code = "import tarvolin; print(tarvolin.__version__, tarvolin.DataType.FLOAT)"
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert out.stdout.strip() == "1.12.0 DataType.FLOAT"
