// Plane geometry for label printing: points and straight segments shared by reference, the
// angle of a point about an origin and the rotation of a point about an origin. The unit has no
// unit of length: coordinates are whatever the caller uses.
#pragma once

#include <memory>

/// The coordinate type.
using T2DFloat = double;

/// The kind of an element.
enum T2DElemType { et2DPoint, et2DLine };

/// Common base of every element; elements live as long as a shared reference to them does.
class I2DElement {
public:
    virtual ~I2DElement() = default;
    /// The element's kind.
    virtual T2DElemType ElemType() const = 0;
};

/// A point.
class I2DPoint : public virtual I2DElement {
public:
    /// The coordinates, unchanged since creation or the last Rotate.
    virtual T2DFloat GetX() const = 0;
    virtual T2DFloat GetY() const = 0;
    /// Direction of the point seen from (Xorig, YOrig), in radians, in [0, 2 pi).
    virtual T2DFloat Angle(T2DFloat Xorig, T2DFloat YOrig) const = 0;
    /// Turns the point by Value radians about (Xorig, YOrig), counter-clockwise when y grows upward.
    virtual void Rotate(T2DFloat Value, T2DFloat Xorig, T2DFloat YOrig) = 0;
};

/// An element with two ends.
class I2DOpenProfile : public virtual I2DElement {
public:
    /// The start or end point itself (not a copy: moving it moves the element's end).
    virtual std::shared_ptr<I2DPoint> GetStartPoint() const = 0;
    virtual std::shared_ptr<I2DPoint> GetEndPoint() const = 0;
};

/// A straight segment.
class I2DLine : public virtual I2DOpenProfile {};

/// Base of the element classes: carries the element kind.
class T2DElement : public virtual I2DElement {
public:
    explicit T2DElement(T2DElemType type) : FElemType(type) {}
    T2DElemType ElemType() const override { return FElemType; }

private:
    T2DElemType FElemType;
};

/// A point at (X, Y).
class T2DPoint : public T2DElement, public I2DPoint {
public:
    /// A new point at (X, Y).
    T2DPoint(T2DFloat X, T2DFloat Y);
    /// Shorthand for a shared new point.
    static std::shared_ptr<T2DPoint> Create(T2DFloat X, T2DFloat Y);

    T2DFloat GetX() const override { return FX; }
    T2DFloat GetY() const override { return FY; }
    T2DFloat Angle(T2DFloat Xorig, T2DFloat YOrig) const override;
    void Rotate(T2DFloat Value, T2DFloat Xorig, T2DFloat YOrig) override;

private:
    T2DFloat FX;
    T2DFloat FY;
};

/// An element with a start and an end point, each shared; made only as a line.
class T2DOpenProfile : public T2DElement, public virtual I2DOpenProfile {
public:
    std::shared_ptr<I2DPoint> GetStartPoint() const override { return FStartPoint; }
    std::shared_ptr<I2DPoint> GetEndPoint() const override { return FEndPoint; }

protected:
    T2DOpenProfile(T2DElemType type, std::shared_ptr<I2DPoint> start, std::shared_ptr<I2DPoint> end)
        : T2DElement(type), FStartPoint(std::move(start)), FEndPoint(std::move(end)) {}

private:
    std::shared_ptr<I2DPoint> FStartPoint;
    std::shared_ptr<I2DPoint> FEndPoint;
};

/// A segment from (X1, Y1) to (X2, Y2) whose two points it creates itself, start point first.
class T2DLine : public T2DOpenProfile, public I2DLine {
public:
    T2DLine(T2DFloat X1, T2DFloat Y1, T2DFloat X2, T2DFloat Y2);
    /// Shorthand for a shared new line.
    static std::shared_ptr<T2DLine> Create(T2DFloat X1, T2DFloat Y1, T2DFloat X2, T2DFloat Y2);

private:
    T2DLine(std::shared_ptr<I2DPoint> start, T2DFloat X2, T2DFloat Y2);
};

/// A generic element reference seen as a line; empty when the element is no line.
inline std::shared_ptr<I2DLine> AsLine(const std::shared_ptr<I2DElement>& element) {
    return std::dynamic_pointer_cast<I2DLine>(element);
}
